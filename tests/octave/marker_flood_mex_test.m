## marker_flood_mex on GNU Octave: the main results and every argument error,
## called directly and through marker_flood (..., 'as_host', true), which
## must hand the plug-in's answer back unchanged.
function marker_flood_mex_test ()
  input_usage = "Invalid number input arguments.\n Usage:  [label_matrix, distance_matrix] = marker_flood_mex(marker_matrix, mask_matrix)";
  output_usage = "Invalid number output arguments.\n Usage:  [label_matrix, distance_matrix] = marker_flood_mex(marker_matrix, mask_matrix)";
  marker_refused = "Invalid input argument:\n  marker_matrix: must be real, non-empty, non-sparse matrix.\n)";
  mask_refused = "Invalid input argument:\n  Useage:  [label_matrix, distance_matrix] = marker_flood_mex(marker_matrix, <logical>)";

  for call = {"marker_flood_mex", "marker_flood_as_host"}
    f = call{1};
    ## Results
    expect_same (feval (f, uint8 ([5 0 7]), true (1, 3)), int32 ([5 5 7]), ["row, " f]);
    expect_same (feval (f, [5; 0; 7], true (3, 1)), int32 ([5; 5; 7]), ["column, " f]);
    [l, d] = feval (f, int32 ([3 0 0 0 0]), true (1, 5));
    expect_same (l, int32 ([3 3 3 3 3]), ["one step per pass: labels, " f]);
    expect_same (d, [0 1 2 3 4], ["one step per pass: distances, " f]);
    [l, d] = feval (f, int16 ([2 0 0 0 0]), logical ([1 1 0 1 1]));
    expect_same (l, int32 ([2 2 0 0 0]), ["cut off: labels, " f]);
    expect_same (d, [0 1 NaN Inf Inf], ["cut off: distances, " f]);
    [l, d] = feval (f, uint8 ([0 2 0; 1 0 4; 0 3 0]), logical ([0 0 0; 0 1 0; 0 0 0]));
    expect_same (l, int32 ([0 2 0; 1 1 4; 0 3 0]), ["previous column first, " f]);
    expect_same (d, [NaN 0 NaN; 0 1 0; NaN 0 NaN], ["previous column first: distances, " f]);
    expect_same (feval (f, int8 ([0 -3 0; 0 0 0]), true (2, 3)), int32 (-3 * ones (2, 3)), ["negative, " f]);
    expect_same (feval (f, [NaN Inf 2.9 -2.9], false (1, 4)), int32 ([intmin("int32") intmin("int32") 2 -2]),
                 ["double conversion, " f]);
    expect_same (feval (f, uint32 ([4294967295 7]), false (1, 2)), int32 ([-1 7]), ["uint32 conversion, " f]);
    expect_same (feval (f, single ([1.5 -7.9]), false (1, 2)), int32 ([1 -7]), ["single conversion, " f]);
    expect_same (feval (f, uint16 ([65535 0]), false (1, 2)), int32 ([65535 0]), ["uint16 conversion, " f]);
    expect_same (feval (f, int32 (magic (4)), false (4)), int32 (magic (4)), ["int32 unchanged, " f]);

    ## Argument errors, in the order they are checked
    expect_error (["x = " f " ([1+2i 0], true (1, 2));"], marker_refused, "marker_flood_mex");
    expect_error (["x = " f " (zeros (0, 3), true (1, 3));"], marker_refused, "marker_flood_mex");
    expect_error (["x = " f " (sparse ([1 0]), true (1, 2));"], marker_refused, "marker_flood_mex");
    expect_error (["x = " f " ([1 0], [1 0]);"], mask_refused, "marker_flood_mex");
    expect_error (["x = " f " ([1 0], uint8 ([1 1]));"], mask_refused, "marker_flood_mex");
    expect_error (["x = " f " ([1 0], false (0, 2));"], mask_refused, "marker_flood_mex");
    expect_error (["x = " f " ([1 0], sparse ([true false]));"], mask_refused, "marker_flood_mex");
    expect_error (["x = " f " (zeros (3, 4), true (4, 3));"], "Input matrix dimension mismatch.", "marker_flood_mex");
    expect_error (["x = " f " (true (1, 2), true (1, 2));"], "Invalid input image type", "marker_flood_mex");
    expect_error (["x = " f " ('ab', true (1, 2));"], "Invalid input image type", "marker_flood_mex");
    expect_error (["x = " f " (int64 ([1 2]), true (1, 2));"], "Invalid input image type", "marker_flood_mex");
    expect_error (["x = " f " (uint64 ([1 2]), true (1, 2));"], "Invalid input image type", "marker_flood_mex");
  endfor
  ## The counts of arguments and results are the plug-in's alone: the
  ## wrapper takes options and always gives a result.
  expect_error ("marker_flood_mex ();", input_usage);
  expect_error ("x = marker_flood_mex (uint8 (1));", input_usage);
  expect_error ("x = marker_flood_mex (uint8 (1), true, true);", input_usage);
  expect_error ("marker_flood_mex (uint8 (1), true);", output_usage);
  expect_error ("[a, b, c] = marker_flood_mex (uint8 (1), true);", output_usage);
  printf ("marker_flood_mex: all checks passed, directly and through as_host\n");
endfunction
