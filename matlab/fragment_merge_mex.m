% FRAGMENT_MERGE_MEX  Repair labels split into several 4-connected pieces.
%
%   IMAGE_OUT = fragment_merge_mex (IMAGE_IN)
%
%   The compiled plug-in behind fragment_merge, which is the call to use: it
%   refuses values this plug-in would convert without a word, and returns
%   the result in the class of IMAGE_IN.
%   Every label whose pixels form more than one 4-connected piece keeps its
%   largest piece; each smaller piece goes to the neighbouring label it
%   touches most (of equally touched labels, the lowest), or to 0 when it
%   touches none. Pixels on the image's outer edge count no contacts, so in
%   an image of one row or column every smaller piece becomes 0. Labels are
%   handled in ascending order and each sees what earlier ones rewrote.
%   The pieces are found with bwlabel (image package in Octave, Image
%   Processing Toolbox in MATLAB); of equally large pieces, the one bwlabel
%   numbers first keeps the label.
%
%   Arguments
%     IMAGE_IN  real, non-empty, non-sparse 2-D label image of class
%               double, single, int8, uint8, int16, uint16, int32 or uint32,
%               0 for background, no negative labels. Floating-point values
%               are truncated toward zero. A second argument is ignored.
%
%   Result
%     IMAGE_OUT  int32 image of the same size.
%
%   Memory
%     Memory follows the largest label value, not the number of labels: a
%     table of 4 bytes per value up to the largest label and, while a split
%     label is handled, as much again for each of its pieces and one more.
%     A 10 x 10 image holding one pixel of 2^31 - 1 needs 8.6 GB. Renumber
%     sparse labels to 1, 2, 3, ... first (in the order of their values, so
%     the result is the same); the labelmex command does this itself.
%
%   Errors
%     "Invalid number input arguments. ..."   no argument, or more than two
%     "Invalid number output arguments. ..."  not exactly one result asked
%                                              for (assign the result)
%     "Invalid input argument: marker_matrix: must be real, non-empty,
%      non-sparse matrix. )"                   IMAGE_IN complex, empty or sparse
%     "Invalid input argument: the image has more than two dimensions."
%     "Invalid input image type"               logical, char, int64, uint64 ...
%     "Invalid Label Number (nb < 0)"          a negative label (or NaN)
%     "Error occurred in Matlab bwlabel."      bwlabel failed, or what answered
%                                              as bwlabel gave a malformed result
%     "Input matrix too large: ..."            2^31 pixels or more
%     "Error: Out of heap space." and kin      memory ran out
%
%   Example
%     a = zeros (5, 7, 'uint8');
%     a(2:3, 2:3) = 1; a(2, 5) = 1; a(3:4, 5:6) = 2;
%     b = fragment_merge_mex (a);   % b(2, 5) is 2, the rest as in a
%
%   See also fragment_merge, labelmex, bwlabel.

%!shared a
%! pkg load image
%! a = zeros (5, 7, "uint8");
%! a(2:3, 2:3) = 1;
%! a(2, 5) = 1;
%! a(3:4, 5:6) = 2;
%!test
%! b = int32 (a);
%! b(2, 5) = 2;
%! assert (fragment_merge_mex (a), b);
%!assert (fragment_merge_mex (a, "ignored"), fragment_merge_mex (a))
%!assert (fragment_merge_mex ([3 5 3 0 0]), int32 ([3 5 0 0 0]))
%!assert (fragment_merge_mex (zeros (2, 3)), zeros (2, 3, "int32"))
%!error <Invalid number output arguments> fragment_merge_mex (uint8 (1))
%!error <Invalid Label Number> x = fragment_merge_mex (int8 ([1 -1]))
