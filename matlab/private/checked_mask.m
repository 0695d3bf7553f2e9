function mask = checked_mask (fn, x)
% CHECKED_MASK  The logical mask the plug-in takes, from a mask of any class.
%
%   True where X is non-zero, as a threshold of imread's uint8 0/255 or a
%   double 0/1 mask means it; NaN counts as non-zero. A logical X is
%   returned as it is, a sparse one full.
  if ~(islogical (x) || isnumeric (x))
    refuse (fn, 'mask_class', ['the mask is of class ' class(x) '; give a 2-D array of class logical or of a ' ...
            'numeric class (non-zero inside)']);
  end
  check_shape (fn, 'mask', x);
  if islogical (x)
    mask = full (x);
  else
    mask = full (x ~= 0);
  end
end
