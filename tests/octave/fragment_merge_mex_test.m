## fragment_merge_mex on GNU Octave with the image package's bwlabel: the
## main cases and every argument error, called directly and through
## fragment_merge (..., 'as_host', true), which must hand the plug-in's
## answer back unchanged.
function fragment_merge_mex_test ()
  pkg load image
  input_usage = "Invalid number input arguments.\n Usage:  [image_out] = fragment_merge(image_in)";
  output_usage = "Invalid number output arguments.\n Usage:  [image_out] = fragment_merge(image_in)";
  refused = "Invalid input argument:\n  marker_matrix: must be real, non-empty, non-sparse matrix.\n)";

  ## The stray pixel of label 1 touches label 2 once and joins it.
  a = zeros (5, 7, "uint8");
  a(2:3, 2:3) = 1;
  a(2, 5) = 1;
  a(3:4, 5:6) = 2;
  b = a;
  b(2, 5) = 2;
  for call = {"fragment_merge_mex", "fragment_merge_as_host"}
    f = call{1};
    expect_same (feval (f, a), int32 (b), ["5 x 7 example, " f]);
    expect_same (feval (f, [3 5 3 0 0]), int32 ([3 5 0 0 0]), ["one row, " f]);
    expect_same (feval (f, uint16 ([0 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 0])),
                 int32 ([0 0 0 0; 0 1 0 0; 0 0 0 0; 0 0 0 0]), ["corner pieces, " f]);
    expect_same (feval (f, int32 ([0 0 0 0 0; 0 5 5 0 0; 0 1 5 1 0; 0 3 0 1 0; 0 0 0 1 0])),
                 int32 ([0 0 0 0 0; 0 5 5 0 0; 0 5 5 1 0; 0 3 0 1 0; 0 0 0 1 0]), ["touched most, " f]);
    expect_same (feval (f, [0 0 0 0 0; 0 5 0 0 0; 0 1 3 1 0; 0 0 0 1 0; 0 0 0 1 0]),
                 int32 ([0 0 0 0 0; 0 5 0 0 0; 0 3 3 1 0; 0 0 0 1 0; 0 0 0 1 0]), ["lowest of equals, " f]);
    ## Octave's bwlabel numbers these two equal pieces left first: the left
    ## one keeps the label.
    expect_same (feval (f, uint8 ([0 0 0 0 0; 0 2 6 2 0; 0 2 6 2 0; 0 0 0 0 0])),
                 int32 ([0 0 0 0 0; 0 2 6 6 0; 0 2 6 6 0; 0 0 0 0 0]), ["equal pieces, " f]);
    expect_same (feval (f, [0 0 0 0; 0 1.7 1.2 0; 0 2.5 0 0; 0 0 0 0]),
                 int32 ([0 0 0 0; 0 1 1 0; 0 2 0 0; 0 0 0 0]), ["fractions dropped, " f]);
    expect_same (feval (f, zeros (3, 4, "uint8")), zeros (3, 4, "int32"), ["all background, " f]);
    expect_same (feval (f, uint16 (magic (4))), int32 (magic (4)), ["all whole, " f]);

    expect_error (["x = " f " ([1+2i 0]);"], refused, "fragment_merge_mex");
    expect_error (["x = " f " (zeros (0, 3));"], refused, "fragment_merge_mex");
    expect_error (["x = " f " (sparse ([1 0]));"], refused, "fragment_merge_mex");
    expect_error (["x = " f " (true (2));"], "Invalid input image type", "fragment_merge_mex");
    expect_error (["x = " f " ('ab');"], "Invalid input image type", "fragment_merge_mex");
    expect_error (["x = " f " (int64 ([1 2]));"], "Invalid input image type", "fragment_merge_mex");
    expect_error (["x = " f " (int8 ([1 -1]));"], "Invalid Label Number (nb < 0)", "fragment_merge_mex");
    expect_error (["x = " f " ([2 NaN]);"], "Invalid Label Number (nb < 0)", "fragment_merge_mex");
  endfor
  ## The second argument and the counts are the plug-in's alone: the
  ## wrapper reads its options and always gives a result.
  expect_same (fragment_merge_mex (a, "ignored"), int32 (b), "second argument ignored");
  expect_error ("fragment_merge_mex ();", input_usage);
  expect_error ("x = fragment_merge_mex (1, 2, 3);", input_usage);
  expect_error ("fragment_merge_mex (uint8 (1));", output_usage);
  expect_error ("[x, y] = fragment_merge_mex (uint8 (1));", output_usage);
  printf ("fragment_merge_mex: all checks passed, directly and through as_host\n");
endfunction
