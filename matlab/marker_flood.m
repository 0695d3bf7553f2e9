function [labels, distance] = marker_flood (markers, mask, varargin)
% MARKER_FLOOD  Grow marker labels through a mask.
%
%   LABELS = marker_flood (MARKERS, MASK)
%   [LABELS, DISTANCE] = marker_flood (MARKERS, MASK)
%   [...] = marker_flood (MARKERS, MASK, 'as_host', true)
%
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
%     MARKERS  2-D image of class double, single, int8, uint8, int16,
%              uint16, int32, uint32, int64 or uint64: whole numbers within
%              int32, 0 where there is no marker.
%     MASK     2-D image of the same size, logical or of any numeric class
%              (a threshold from imread, 0/255 or 0/1): labels grow into
%              its non-zero pixels (NaN counts as non-zero).
%
%   Results
%     LABELS    the grown labels, of the class of MARKERS (every value is a
%               value of MARKERS or 0); 0 where nothing reached.
%     DISTANCE  double, computed only when asked for: 0 at marker pixels,
%               the number of steps for grown pixels, Inf for mask pixels
%               no marker reaches, NaN for the other pixels.
%
%   Refused before the plug-in is called, each with a sentence that says
%   what is wrong: fractions, NaN, infinities and values outside int32 in
%   MARKERS (which the plug-in would truncate or saturate without a word),
%   with how many pixels and where the first is; logical MARKERS (the mask
%   given first?); an empty or 3-D image or mask (an RGB picture or a stack
%   of pages); a mask of another size; an argument after MASK other than
%   'as_host': connectivity is fixed at 4.
%
%   marker_flood (MARKERS, MASK, 'as_host', true) hands both to the
%   plug-in marker_flood_mex as they are, as a call of it would, and
%   returns its answer unchanged: int32 labels, with fractions truncated,
%   and the plug-in's own messages (it takes logical masks only; see its
%   help).
%
%   Example
%     [labels, steps] = marker_flood (uint8 ([5 0 0 0 7]), [1 1 1 1 1])
%     % labels = uint8 ([5 5 5 7 7]), steps = [0 1 2 1 0]
%
%   See also fragment_merge, marker_flood_mex, labelmex.
  narginchk (2, Inf);
  if as_host_option ('marker_flood', varargin)
    if nargout > 1
      [labels, distance] = marker_flood_mex (markers, mask);
    else
      labels = marker_flood_mex (markers, mask);
    end
    return;
  end
  if islogical (markers)
    refuse ('marker_flood', 'mask_first', ['the marker image is logical, like a mask; give the markers first ' ...
            '(a numeric image, 0 where there is no marker), then the mask']);
  end
  grown = checked_labels ('marker_flood', 'marker image', markers, true);
  inside = checked_mask ('marker_flood', mask);
  if ~isequal (size (inside), size (grown))
    refuse ('marker_flood', 'sizes', ['the mask is ' size_text(inside) ' and the marker image ' ...
            size_text(grown) '; give them the same size']);
  end
  if nargout > 1
    [grown, distance] = marker_flood_mex (grown, inside);
  else
    grown = marker_flood_mex (grown, inside);
  end
  labels = cast (grown, class (markers));
end

%!test
%! [l, d] = marker_flood (uint8 ([5 0 0 0 7]), true (1, 5));
%! assert (l, uint8 ([5 5 5 7 7]));
%! assert (d, [0 1 2 1 0]);
%!test
%! ## Masks of any class: non-zero is inside.
%! for mask = {[1 1 0 1 1], uint8([255 255 0 255 255]), int16([-1 2 0 3 4]), single([1 NaN 0 1 1])}
%!   [l, d] = marker_flood ([2 0 0 0 0], mask{1});
%!   assert (l, [2 2 0 0 0]);
%!   assert (d, [0 1 NaN Inf Inf]);
%! end
%!assert (marker_flood (int64 ([0 -3 0]), true (1, 3)), int64 ([-3 -3 -3]))
%!assert (marker_flood (uint8 ([5 0 7]), true (1, 3), 'as_host', true), int32 ([5 5 7]))
%!assert (marker_flood ([2.7 0 0], true (1, 3), 'as_host', true), int32 ([2 2 2]))
%!error <not enough input arguments> marker_flood (uint8 (1))
%!error <1 pixel the conversion to int32 would change .* at row 1, column 2 \(1-based\), holds Inf;> marker_flood ([1 Inf], true (1, 2))
%!error <the marker image is logical, like a mask> marker_flood (true (1, 2), [1 0])
%!error <the mask is 1 x 3 and the marker image 1 x 2> marker_flood ([1 0], true (1, 3))
%!error <the mask is 5 x 7 x 3, not 2-D> marker_flood (zeros (5, 7), ones (5, 7, 3))
%!error <connectivity is fixed at 4> marker_flood ([1 0], true (1, 2), 4)
%!error <Useage> marker_flood ([1 0], [1 0], 'as_host', true)
