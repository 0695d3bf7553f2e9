## Function handles, classdef objects, structs and cells given to the
## plug-ins in place of an image or a mask: each is refused with the
## message of its check, and the session goes on. Octave aborts the whole
## session, try or not, when such an argument is asked for its elements.
function host_objects_test ()
  pkg load image
  bad_type = "Invalid input image type";
  mask_refused = "Invalid input argument:\n  Useage:  [label_matrix, distance_matrix] = marker_flood_mex(marker_matrix, <logical>)";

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

  ## Still here: the plug-ins work as before.
  expect_same (marker_flood_mex (uint8 ([5 0 7]), true (1, 3)), int32 ([5 5 7]), "after the refusals");
  printf ("host objects: %d refusals, session alive\n", refused);
endfunction
