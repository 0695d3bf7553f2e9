## expect_same (ACTUAL, EXPECTED, WHAT)
## Same class, same size, same values, NaN where the other has NaN.
function expect_same (actual, expected, what)
  if (! strcmp (class (actual), class (expected)))
    error ("expect_same:class", "%s: class %s, expected %s", what, class (actual), class (expected));
  endif
  if (! isequal (size (actual), size (expected)))
    error ("expect_same:size", "%s: size %s, expected %s", what, mat2str (size (actual)),
           mat2str (size (expected)));
  endif
  if (! isequaln (actual, expected))
    error ("expect_same:values", "%s:\n%s\nexpected\n%s", what, mat2str (actual), mat2str (expected));
  endif
endfunction
