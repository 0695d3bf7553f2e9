## package_checks ()
## Both functions of the installed package answer, with the image package
## loaded as its dependency.
function package_checks ()
  packages = pkg ("list");
  names = cellfun (@(p) p.name, packages, "uniformoutput", false);
  loaded = cellfun (@(p) p.loaded, packages);
  assert (any (strcmp (names(loaded), "image")), "the image package was not loaded with labelmex");
  expect_same (marker_flood_mex (uint8 ([5 0 7]), true (1, 3)), int32 ([5 5 7]), "marker_flood_mex");
  expect_same (fragment_merge (uint8 ([0 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 0])),
               int32 ([0 0 0 0; 0 1 0 0; 0 0 0 0; 0 0 0 0]), "fragment_merge");
  printf ("package: both functions answer\n");
endfunction
