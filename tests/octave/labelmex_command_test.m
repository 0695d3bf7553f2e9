## labelmex_command_test (DIR, STAGE)
## STAGE "peers": writes into DIR the files Octave users have (a text-format
## save, a -v7 numeric mask, int64 labels, files of several variables).
## STAGE "check": the labelmex command's results in DIR equal those of the
## plug-ins in Octave: on the demo sample, read with imread (the default
## label TIFFs, uint16) and load (.mat results), and on the peer files.
function labelmex_command_test (dir, stage)
  pkg load image
  if (strcmp (stage, "peers"))
    labels = imread (fullfile (dir, "labels.tif"));
    x = 1;
    save ("-text", fullfile (dir, "text.mat"), "x");
    markers = imread (fullfile (dir, "markers.tif"));
    mask = double (imread (fullfile (dir, "mask.png")) != 0);
    save ("-v7", fullfile (dir, "mask_double.mat"), "mask");
    labels64 = int64 (labels);
    save ("-v7", fullfile (dir, "labels64.mat"), "labels64");
    notes = "kept by the command";
    old = {1, "two"};
    save ("-v7", fullfile (dir, "session.mat"), "notes", "old");
    ## A char array of several rows and at most 4 characters: Octave
    ## declares its element 4 bytes longer than it writes.
    kinds = ["ab"; "cd"];
    save ("-v7", fullfile (dir, "annotated.mat"), "kinds", "labels");
    return;
  endif

  labels = imread (fullfile (dir, "labels.tif"));
  assert (isa (labels, "uint16"), "labels.tif read as %s", class (labels));
  repaired = fragment_merge_mex (labels);
  s = load (fullfile (dir, "repaired.mat"));
  expect_same (s.image_out, repaired, "fragment-merge on labels.tif");
  assert (any (s.image_out(:) != int32 (labels(:))), "the sample needed no repair");
  ## The default label TIFF: uint16, read exactly by imread.
  t = imread (fullfile (dir, "repaired.tif"));
  assert (isa (t, "uint16"), "repaired.tif read as %s", class (t));
  assert (isequal (int32 (t), repaired), "repaired.tif differs from the plug-in's result");

  markers = imread (fullfile (dir, "markers.tif"));
  mask = imread (fullfile (dir, "mask.png")) != 0;
  [l, d] = marker_flood_mex (markers, mask);
  g = load (fullfile (dir, "grown.mat"));
  expect_same (g.label_matrix, l, "marker-flood labels");
  t = load (fullfile (dir, "distance.mat"));
  expect_same (t.distance_matrix, d, "marker-flood distances");
  grown = imread (fullfile (dir, "grown.tif"));
  assert (isa (grown, "uint16") && isequal (int32 (grown), l), "grown.tif differs from the plug-in's labels");

  ## Peer files: a -v7 double mask (non-zero is true), int64 labels, and a
  ## result added to a file of other variables, which keeps them.
  p = load (fullfile (dir, "from_double_mask.mat"));
  expect_same (p.label_matrix, l, "marker-flood with a double mask");
  q = load (fullfile (dir, "from_int64.mat"));
  expect_same (q.image_out, repaired, "fragment-merge on int64 labels");
  session = load (fullfile (dir, "session.mat"));
  assert (strcmp (session.notes, "kept by the command"), "notes lost");
  assert (isequal (session.old, {1, "two"}), "old lost");
  expect_same (session.repaired, repaired, "the result added to session.mat");
  f = load (fullfile (dir, "from_annotated.mat"));
  expect_same (f.image_out, repaired, "fragment-merge on labels beside a char array");
  annotated = load (fullfile (dir, "annotated.mat"));
  assert (isequal (annotated.kinds, ["ab"; "cd"]), "kinds lost");
  expect_same (annotated.repaired, repaired, "the result added to annotated.mat");
  printf ("labelmex command: agrees with Octave\n");
endfunction
