function check_shape (fn, what, x)
% CHECK_SHAPE  Refuse an image or mask X that is complex, empty or not 2-D.
%
%   WHAT names X in the message ('label image', 'marker image', 'mask').
%   Octave and MATLAB drop trailing dimensions of 1, so a 5 x 7 x 1 array
%   is 2-D here.
  if ~isreal (x)
    refuse (fn, 'complex', ['the ' what ' is complex; give a real ' what]);
  end
  if isempty (x)
    refuse (fn, 'empty', ['the ' what ' is empty (' size_text(x) '); give a 2-D ' what ' of one pixel or more']);
  end
  if ndims (x) > 2
    refuse (fn, 'pages', ['the ' what ' is ' size_text(x) ', not 2-D (an RGB picture, or a stack of pages?); ' ...
            'give a 2-D ' what ', one value per pixel']);
  end
end
