## labelmex_command_test (DIR)
## The labelmex command's results on the demo sample in DIR equal those of
## the plug-ins in Octave on the same files read with imread.
function labelmex_command_test (dir)
  pkg load image
  labels = imread (fullfile (dir, "labels.tif"));
  assert (isa (labels, "uint16"), "labels.tif read as %s", class (labels));
  s = load (fullfile (dir, "repaired.mat"));
  expect_same (s.image_out, fragment_merge_mex (labels), "fragment-merge on labels.tif");
  assert (any (s.image_out(:) != int32 (labels(:))), "the sample needed no repair");

  markers = imread (fullfile (dir, "markers.tif"));
  mask = imread (fullfile (dir, "mask.png")) != 0;
  [l, d] = marker_flood_mex (markers, mask);
  g = load (fullfile (dir, "grown.mat"));
  expect_same (g.label_matrix, l, "marker-flood labels");
  t = load (fullfile (dir, "distance.mat"));
  expect_same (t.distance_matrix, d, "marker-flood distances");
  printf ("labelmex command: agrees with Octave\n");
endfunction
