## The intake both plug-ins share, on GNU Octave: arguments that are not
## label images are refused with the message of their check, and the session
## goes on.
function label_intake_test ()
  pkg load image
  bad_type = "Invalid input image type";
  mask_refused = "Invalid input argument:\n  Useage:  [label_matrix, distance_matrix] = marker_flood_mex(marker_matrix, <logical>)";
  image_refused = "Invalid input argument:\n  marker_matrix: must be real, non-empty, non-sparse matrix.\n)";
  image_pages = "Invalid input argument: the image has more than two dimensions.";
  mask_pages = "Invalid input argument: the mask has more than two dimensions.";

  ## Function handles, classdef objects, structs and cells. Octave aborts
  ## the whole session, try or not, when such an argument is asked for its
  ## elements.
  objects = {"@sin", "containers.Map ()", "inputParser ()", "struct ('a', 1)", "{1}"};
  refused = 0;
  for k = 1:numel (objects)
    o = objects{k};
    expect_error (["x = fragment_merge_mex (" o ");"], bad_type);
    expect_error (["x = marker_flood_mex (" o ", true);"], bad_type);
    expect_error (["[x, d] = marker_flood_mex (" o ", true);"], bad_type);
    expect_error (["x = marker_flood_mex (uint8 (1), " o ");"], mask_refused);
    ## Both objects: the mask is checked before the image's class.
    expect_error (["x = marker_flood_mex (" o ", " o ");"], mask_refused);
    refused += 5;
  endfor
  ## The second argument of fragment_merge_mex is never read, whatever it is.
  expect_same (fragment_merge_mex (uint8 ([1 0 1]), @sin), int32 ([1 0 0]), "function handle ignored");
  expect_same (fragment_merge_mex (uint8 ([1 0 1]), containers.Map ()), int32 ([1 0 0]), "object ignored");

  ## Page stacks: Octave reports the pages as further columns, so without
  ## the check these would be read as one 5 x 14 image.
  expect_error ("x = fragment_merge_mex (zeros (5, 7, 2, 'uint8'));", image_pages);
  expect_error ("x = fragment_merge_mex (ones (5, 7, 1, 2));", image_pages);
  expect_error ("x = fragment_merge_mex (true (5, 7, 2));", image_pages);
  expect_error ("x = fragment_merge_mex (complex (ones (5, 7, 2)));", image_refused);
  expect_error ("x = marker_flood_mex (zeros (5, 7, 2, 'uint8'), true (5, 14));", image_pages);
  expect_error ("x = marker_flood_mex (zeros (5, 7, 2, 'uint8'), ones (5, 14));", image_pages);
  expect_error ("x = marker_flood_mex (zeros (5, 14, 'uint8'), true (5, 7, 2));", mask_pages);
  expect_error ("x = marker_flood_mex (zeros (5, 7, 'uint8'), true (5, 7, 2));", mask_pages);
  expect_error ("x = marker_flood_mex (zeros (5, 14, 'uint8'), ones (5, 7, 2));", mask_refused);
  refused += 9;
  ## A trailing singleton dimension is no page: Octave drops it.
  a = zeros (5, 7, 1, "uint8");
  a(2, 2:3) = 4;
  a(4, 6) = 4;
  b = a;
  b(4, 6) = 0;
  expect_same (fragment_merge_mex (a), int32 (b), "5 x 7 x 1");
  [l, d] = marker_flood_mex (zeros (5, 7, 1, "int8") + int8 (eye (5, 7)), true (5, 7, 1));
  expect_same (size (l), [5 7], "5 x 7 x 1 marker");
  expect_same (d(5, 7), 2, "5 x 7 x 1 distance");

  ## Still here: the plug-ins work as before.
  expect_same (marker_flood_mex (uint8 ([5 0 7]), true (1, 3)), int32 ([5 5 7]), "after the refusals");
  printf ("label intake: %d refusals, session alive\n", refused);
endfunction
