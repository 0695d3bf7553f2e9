function image_out = fragment_merge (image_in, varargin)
% FRAGMENT_MERGE  Repair labels split into several 4-connected pieces.
%
%   IMAGE_OUT = fragment_merge (IMAGE_IN)
%   IMAGE_OUT = fragment_merge (IMAGE_IN, 'as_host', true)
%
%   Every label of IMAGE_IN whose pixels form more than one 4-connected
%   piece keeps its largest piece; each smaller piece goes to the
%   neighbouring label it touches most (of equally touched labels, the
%   lowest), or to 0 when it touches no other label. Pixels on the image's
%   outer edge count no contacts, so in an image of one row or column every
%   smaller piece becomes 0. Labels are handled in ascending order, each
%   seeing what the earlier ones rewrote.
%
%   IMAGE_IN is a 2-D label image of class double, single, int8, uint8,
%   int16, uint16, int32, uint32, int64 or uint64: whole numbers, 0 for
%   background, labels positive and within int32. IMAGE_OUT has the size
%   and the class of IMAGE_IN (every value of it is a value of IMAGE_IN
%   or 0), so label2rgb (IMAGE_OUT) shows it. Needs bwlabel (the image
%   package in Octave, the Image Processing Toolbox in MATLAB).
%
%   Refused before the plug-in is called, each with a sentence that says
%   what is wrong: fractions, NaN, infinities and values outside int32
%   (which the plug-in would truncate or saturate without a word) and
%   negative labels, with how many pixels and where the first is; a
%   logical image (a mask: label it first, bwlabel (mask, 4)); an empty
%   image; a 3-D one (an RGB picture or a stack of pages); a second
%   argument other than 'as_host': connectivity is fixed at 4, so compare
%   with bwlabel (mask, 4), not with bwlabel's default of 8.
%
%   fragment_merge (IMAGE_IN, 'as_host', true) hands IMAGE_IN to the
%   plug-in fragment_merge_mex as it is, as a call of it would, and returns
%   its answer unchanged: int32, with fractions truncated, and the
%   plug-in's own messages (see its help).
%
%   Memory follows the largest label value, not the number of labels (a
%   10 x 10 image holding one pixel of 2^31 - 1 needs 8.6 GB): renumber
%   sparse labels to 1, 2, 3, ... in the order of their values first, which
%   leaves the result the same.
%
%   Example
%     a = uint8 ([0 0 0 0 0 0 0; 0 1 1 0 1 0 0; 0 1 1 0 2 2 0; 0 0 0 0 2 2 0]);
%     fragment_merge (a)   % uint8; the lone 1 at (2, 5) touches 2 and becomes 2
%
%   See also marker_flood, fragment_merge_mex, labelmex, bwlabel, label2rgb.
  narginchk (1, Inf);
  if as_host_option ('fragment_merge', varargin)
    image_out = fragment_merge_mex (image_in);
    return;
  end
  if exist ('bwlabel') == 0
    error ('labelmex:bwlabel', '%s', ['fragment_merge needs bwlabel: in Octave, pkg load image; in MATLAB, ' ...
           'the Image Processing Toolbox']);
  end
  if islogical (image_in)
    refuse ('fragment_merge', 'logical_image', ['the label image is logical, a mask; give a label image of a ' ...
            'numeric class (bwlabel (mask, 4) labels the 4-connected pieces of a mask)']);
  end
  labels = checked_labels ('fragment_merge', 'label image', image_in, false);
  image_out = cast (fragment_merge_mex (labels), class (image_in));
end

%!shared a, b
%! pkg load image
%! a = uint8 ([0 0 0 0 0 0 0; 0 1 1 0 1 0 0; 0 1 1 0 2 2 0; 0 0 0 0 2 2 0; 0 0 0 0 0 0 0]);
%! b = a;
%! b(2, 5) = 2;
%!assert (fragment_merge (a), b)
%!assert (fragment_merge (double (a)), double (b))
%!assert (fragment_merge (a, 'as_host', true), int32 (b))
%!assert (fragment_merge (a, 'AS_HOST', false), b)
%!assert (fragment_merge (uint16 (magic (4))), uint16 (magic (4)))
%!test
%! ## Pieces that meet only at a corner are two.
%! assert (fragment_merge ([0 0 0 0; 0 4 0 0; 0 0 4 0; 0 0 0 0]), [0 0 0 0; 0 4 0 0; 0 0 0 0; 0 0 0 0]);
%!test
%! ## The result is an indexed image label2rgb can show.
%! assert (size (label2rgb (fragment_merge (double (a)))), [5 7 3]);
%!test
%! ## The plug-in's truncation, asked for.
%! assert (fragment_merge ([0 1.7; 0 0], 'as_host', true), int32 ([0 1; 0 0]));
%!error <not enough input arguments> fragment_merge ()
%!error <2 pixels the conversion to int32 would change .* at row 2, column 1 \(1-based\), holds 1.7;> fragment_merge ([0 0; 1.7 NaN])
%!error <1 pixel with a negative label; the first, at row 1, column 2 \(1-based\), holds -1;> fragment_merge (int8 ([1 -1]))
%!error <value 3000000000 at row 1, column 1 \(1-based\) does not fit int32 \(1 pixel in all\)> fragment_merge (int64 ([3e9 1]))
%!error <connectivity is fixed at 4> fragment_merge (a, 8)
%!error <'as_host' takes one value> fragment_merge (a, 'as_host')
%!error <the label image is logical, a mask> fragment_merge (true (2))
%!error <the label image is empty \(0 x 3\)> fragment_merge (zeros (0, 3))
%!error <the label image is 5 x 7 x 3, not 2-D> fragment_merge (repmat (a, [1 1 3]))
%!error <Invalid Label Number> fragment_merge (int8 ([1 -1]), 'as_host', true)
