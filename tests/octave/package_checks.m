## package_checks ()
## The functions of the installed package answer, with the image package
## loaded as its dependency, and labelmex () gives the package's version.
function package_checks ()
  packages = pkg ("list");
  names = cellfun (@(p) p.name, packages, "uniformoutput", false);
  loaded = cellfun (@(p) p.loaded, packages);
  assert (any (strcmp (names(loaded), "image")), "the image package was not loaded with labelmex");
  expect_same (labelmex (), packages{strcmp (names, "labelmex")}.version, "labelmex ()");
  expect_same (marker_flood_mex (uint8 ([5 0 7]), true (1, 3)), int32 ([5 5 7]), "marker_flood_mex");
  expect_same (marker_flood (uint8 ([5 0 7]), [1 1 1]), uint8 ([5 5 7]), "marker_flood");
  expect_same (fragment_merge (uint8 ([0 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 0])),
               uint8 ([0 0 0 0; 0 1 0 0; 0 0 0 0; 0 0 0 0]), "fragment_merge");
  ## The wrappers' private helpers came with them.
  expect_error_text ("fragment_merge ([0.5 1])", "fragment_merge: 1 pixel the conversion");
  printf ("package: every function answers\n");
endfunction

function expect_error_text (code, start)
  try
    eval ([code ";"]);
  catch err
    assert (strncmp (err.message, start, numel (start)), "%s: %s", code, err.message);
    return;
  end_try_catch
  error ("%s raised no error", code);
endfunction
