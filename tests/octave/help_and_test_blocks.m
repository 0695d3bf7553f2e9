## help_and_test_blocks (WHERE)
## The plug-ins found on the path lie under WHERE, the help of the plug-ins,
## the wrappers and labelmex reaches the user, and their test blocks pass.
function help_and_test_blocks (where)
  for name = {"marker_flood_mex", "fragment_merge_mex"}
    found = which (name{1});
    if (! strncmp (found, where, numel (where)) || ! strcmp (found(end-3:end), ".mex"))
      error ("help_and_test_blocks:path", "%s is %s, not a plug-in under %s", name{1}, found, where);
    endif
  endfor
  expect_help ("marker_flood_mex", "Grow marker labels through a logical mask");
  expect_help ("fragment_merge_mex", "Repair labels split into several 4-connected pieces");
  expect_help ("fragment_merge", "IMAGE_OUT = fragment_merge (IMAGE_IN)");
  expect_help ("marker_flood", "[LABELS, DISTANCE] = marker_flood (MARKERS, MASK)");
  ## help labelmex: the version, and every function with a line of its own.
  expect_help ("labelmex", ["version " labelmex() "."]);
  for name = {"fragment_merge", "marker_flood", "fragment_merge_mex", "marker_flood_mex"}
    expect_help ("labelmex", ["\n     " name{1} " "]);
  endfor
  for name = {"marker_flood_mex", "fragment_merge_mex", "fragment_merge", "marker_flood", "labelmex"}
    [passed, total] = test (name{1}, "quiet", stdout);
    if (total == 0 || passed != total)
      error ("help_and_test_blocks:test", "test %s: %d of %d passed", name{1}, passed, total);
    endif
  endfor
  printf ("help and test blocks: all passed\n");
endfunction

function expect_help (name, text)
  shown = evalc (sprintf ("help %s", name));
  if (isempty (strfind (shown, text)))
    error ("help_and_test_blocks:help", "help %s does not say '%s':\n%s", name, text, shown);
  endif
  if (! isempty (strfind (shown, "%!")))
    error ("help_and_test_blocks:help", "help %s shows its test blocks", name);
  endif
endfunction
