function as_host = as_host_option (fn, options)
% AS_HOST_OPTION  The 'as_host' flag from the arguments after the images.
%
%   OPTIONS is empty or the pair 'as_host', VALUE (any case of the name).
%   Anything else is taken for a connectivity, the second argument of
%   bwlabel and its kin, and refused: the plug-ins are 4-connected, and
%   fragment_merge_mex would take a connectivity of 8 and never read it.
  as_host = false;
  if isempty (options)
    return;
  end
  name = options{1};
  if ~((ischar (name) || isstring (name)) && strcmpi (name, 'as_host'))
    refuse (fn, 'connectivity', ['connectivity is fixed at 4 (pixels that touch only at a corner are not ' ...
            'neighbours) and ''as_host'', true is the only option; to compare with bwlabel, call bwlabel (mask, 4)']);
  end
  if numel (options) ~= 2 || ~(islogical (options{2}) || isnumeric (options{2})) || ~isscalar (options{2}) ...
     || ~isreal (options{2}) || isnan (options{2})
    refuse (fn, 'as_host_value', '''as_host'' takes one value, true or false');
  end
  as_host = logical (options{2});
end
