% MARKER_FLOOD_MEX  Grow marker labels through a logical mask.
%
%   LABELS = marker_flood_mex (MARKERS, MASK)
%   [LABELS, DISTANCE] = marker_flood_mex (MARKERS, MASK)
%
%   The compiled plug-in behind marker_flood, which is the call to use: it
%   takes masks of any class, refuses values this plug-in would convert
%   without a word, and returns labels in the class of MARKERS.
%   Grows the non-zero labels of MARKERS into the pixels of MASK, one
%   4-connected step per pass, every label advancing in the same pass.
%   Every mask pixel that a marker reaches through 4-connected mask pixels
%   takes the label of a marker fewest steps away; a pixel reached by
%   several labels in the same pass takes that of its neighbour in the
%   previous column, else the previous row, else the next row, else the
%   next column. Marker pixels keep their label, inside the mask or not,
%   and negative labels grow like positive ones.
%
%   Arguments
%     MARKERS  real, non-empty, non-sparse 2-D image of class double,
%              single, int8, uint8, int16, uint16, int32 or uint32; 0 is
%              no marker. Floating-point values are truncated toward zero
%              (NaN, Inf and values outside the int32 range become
%              intmin ('int32')); uint32 values of 2^31 and above wrap to
%              v - 2^32.
%     MASK     2-D logical image of the same size: where labels may grow.
%
%   Results
%     LABELS    int32 image of the grown labels; 0 where nothing reached.
%     DISTANCE  double image, computed only when asked for: 0 at marker
%               pixels, the number of steps for grown pixels, Inf for mask
%               pixels no marker reaches, NaN for the other pixels.
%
%   Errors
%     "Invalid number input arguments. ..."   not exactly two arguments
%     "Invalid number output arguments. ..."  no result or more than two
%                                              asked for (assign the result)
%     "Invalid input argument: marker_matrix: must be real, non-empty,
%      non-sparse matrix. )"                   MARKERS complex, empty or sparse
%     "Invalid input argument: the image has more than two dimensions."
%                                              MARKERS a stack of pages
%     "Invalid input argument: Useage: ..."    MASK not a real, non-empty,
%                                              non-sparse logical image
%     "Invalid input argument: the mask has more than two dimensions."
%                                              MASK a stack of pages
%     "Input matrix dimension mismatch."       MASK not the size of MARKERS
%     "Invalid input image type"               MARKERS logical, char, int64,
%                                              uint64 or another class
%     "Input matrix too large: ..."            2^31 pixels or more
%     "Error: out of heap space."              memory ran out
%
%   Example
%     [labels, steps] = marker_flood_mex (uint8 ([5 0 0 0 7]), true (1, 5))
%     % labels = int32 ([5 5 5 7 7]), steps = [0 1 2 1 0]
%
%   See also marker_flood, fragment_merge, labelmex.

%!assert (marker_flood_mex (uint8 ([5 0 7]), true (1, 3)), int32 ([5 5 7]))
%!test
%! [l, d] = marker_flood_mex (int32 ([3 0 0 0 0]), true (1, 5));
%! assert (l, int32 ([3 3 3 3 3]));
%! assert (d, [0 1 2 3 4]);
%!test
%! [l, d] = marker_flood_mex ([2 0 0 0 0], logical ([1 1 0 1 1]));
%! assert (l, int32 ([2 2 0 0 0]));
%! assert (d, [0 1 NaN Inf Inf]);
%!error <Invalid number input arguments> x = marker_flood_mex (1)
%!error <Invalid number output arguments> marker_flood_mex (1, true)
%!error <Useage> x = marker_flood_mex ([1 0], [1 0])
%!error <Input matrix dimension mismatch> x = marker_flood_mex (zeros (3, 4), true (4, 3))
%!error <Invalid input image type> x = marker_flood_mex (true (1, 2), true (1, 2))
%!error <the image has more than two dimensions> x = marker_flood_mex (zeros (5, 7, 2, "uint8"), true (5, 14))
%!error <the mask has more than two dimensions> x = marker_flood_mex (zeros (5, 14, "uint8"), true (5, 7, 2))
%!assert (marker_flood_mex (uint8 ([2 0 0]), true (1, 3, 1)), int32 ([2 2 2]))
