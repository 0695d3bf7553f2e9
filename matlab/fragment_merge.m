function image_out = fragment_merge (varargin)
% FRAGMENT_MERGE  Repair labels split into several 4-connected pieces.
%
%   IMAGE_OUT = fragment_merge (IMAGE_IN)
%
%   Every label of IMAGE_IN whose pixels form more than one 4-connected
%   piece keeps its largest piece; each smaller piece goes to the
%   neighbouring label it touches most (of equally touched labels, the
%   lowest), or to 0 when it touches no other label. Pixels on the image's
%   outer edge count no contacts, so in an image of one row or column every
%   smaller piece becomes 0. Labels are handled in ascending order, each
%   seeing what the earlier ones rewrote.
%
%   IMAGE_IN is a real, non-empty, non-sparse 2-D label image of class
%   double, single, int8, uint8, int16, uint16, int32 or uint32, with 0 as
%   background and no negative labels; floating-point values are truncated
%   toward zero. IMAGE_OUT is int32, of the same size. Needs bwlabel (the
%   image package in Octave, the Image Processing Toolbox in MATLAB).
%
%   Memory follows the largest label value, not the number of labels (a
%   10 x 10 image holding one pixel of 2^31 - 1 needs 8.6 GB): renumber
%   sparse labels to 1, 2, 3, ... in the order of their values first, which
%   leaves the result the same.
%
%   The arguments pass straight to fragment_merge_mex, whose errors are
%   listed in its help.
%   An IMAGE_IN of more than two dimensions (a stack of pages) is refused.
%
%   Example
%     a = uint8 ([0 0 0 0 0 0 0; 0 1 1 0 1 0 0; 0 1 1 0 2 2 0; 0 0 0 0 2 2 0]);
%     fragment_merge (a)   % the lone 1 at (2, 5) touches 2 and becomes 2
%
%   See also fragment_merge_mex, marker_flood_mex, bwlabel.
  image_out = fragment_merge_mex (varargin{:});
end

%!shared a, b
%! pkg load image
%! a = uint8 ([0 0 0 0 0 0 0; 0 1 1 0 1 0 0; 0 1 1 0 2 2 0; 0 0 0 0 2 2 0; 0 0 0 0 0 0 0]);
%! b = int32 (a);
%! b(2, 5) = 2;
%!assert (fragment_merge (a), b)
%!assert (fragment_merge (double (a)), b)
%!assert (fragment_merge (uint16 (magic (4))), int32 (magic (4)))
%!test
%! ## Pieces that meet only at a corner are two.
%! assert (fragment_merge ([0 0 0 0; 0 4 0 0; 0 0 4 0; 0 0 0 0]), int32 ([0 0 0 0; 0 4 0 0; 0 0 0 0; 0 0 0 0]));
%!error <Invalid number input arguments> fragment_merge ()
%!error <Invalid input image type> fragment_merge (true (2))
