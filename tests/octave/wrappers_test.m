## wrappers_test (TABLE)
## fragment_merge and marker_flood, the wrappers over the plug-ins: results
## in the class of the image for every class they take, masks of any class,
## and every refusal with the sentence of its row in TABLE
## (tests/reference/wrapper_messages.md, column "Octave and MATLAB"),
## byte for byte, with the identifier labelmex:CASE.
function wrappers_test (table)
  pkg load image
  sentences = read_sentences (table, "Octave and MATLAB");
  classes = {"double", "single", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"};

  ## Results keep the class of the image: the 5 x 7 example, whose stray 1
  ## joins label 2, and a flood from 5 and 7.
  a = [0 0 0 0 0 0 0; 0 1 1 0 1 0 0; 0 1 1 0 2 2 0; 0 0 0 0 2 2 0; 0 0 0 0 0 0 0];
  b = a;
  b(2, 5) = 2;
  for k = 1:numel (classes)
    c = classes{k};
    expect_same (fragment_merge (cast (a, c)), cast (b, c), ["fragment_merge, " c]);
    [l, d] = marker_flood (cast ([5 0 0 0 7], c), true (1, 5));
    expect_same (l, cast ([5 5 5 7 7], c), ["marker_flood, " c]);
    expect_same (d, [0 1 2 1 0], ["marker_flood distance, " c]);
    if (k <= 8)  # the plug-in's classes: int64 and uint64 it refuses
      expect_same (fragment_merge (cast (a, c), "as_host", true), int32 (b), ["as_host, " c]);
    endif
  endfor
  ## Negative markers in every signed class.
  for c = {"double", "single", "int8", "int16", "int32", "int64"}
    expect_same (marker_flood (cast ([0 -3 0], c{1}), true (1, 3)), cast ([-3 -3 -3], c{1}), ["negative, " c{1}]);
  endfor
  ## label2rgb takes what it could not take as int32.
  expect_same (size (label2rgb (fragment_merge (a))), [5 7 3], "label2rgb of a double result");
  expect_same (size (label2rgb (fragment_merge (uint16 (a)))), [5 7 3], "label2rgb of a uint16 result");
  ## Sparse images and masks are made full.
  expect_same (fragment_merge (sparse ([1 0 1])), [1 0 0], "sparse image");
  expect_same (marker_flood ([4 0 0], sparse ([1 1 0])), [4 4 0], "sparse mask");

  ## The edges of int32, as each class holds them, pass through exactly.
  edges = {
    "double", [-2147483648 2147483647];
    "single", [-2147483648 2147483520];  # the largest single below 2^31
    "uint32", [0 2147483647];
    "int64",  [-2147483648 2147483647];
    "uint64", [0 2147483647];
  };
  for k = 1:rows (edges)
    v = cast (edges{k, 2}, edges{k, 1});
    expect_same (marker_flood (v, false (1, 2)), v, ["int32 edges, " edges{k, 1}]);
  endfor

  ## Masks of any class: true where non-zero, NaN included.
  markers = uint8 ([0 0 0 0; 0 3 0 0; 0 0 0 9]);
  inside = logical ([1 1 0 0; 1 1 0 1; 0 0 0 1]);
  [want, want_d] = marker_flood_mex (markers, inside);
  for k = 1:numel (classes)
    mask = cast (inside, classes{k}) * 7;
    if (isfloat (mask))
      mask(1, 1) = NaN;
    endif
    [l, d] = marker_flood (markers, mask);
    expect_same (l, uint8 (want), ["mask of class " classes{k}]);
    expect_same (d, want_d, ["mask of class " classes{k} ", distance"]);
  endfor

  ## Each refusal: the call, its case, and what fills the sentence.
  calls = {
    "fragment_merge ([0 0.5; 0 0.5])", "values", {"fn", "fragment_merge", "count", "2 pixels", "position", "row 1, column 2", "value", "0.5"};
    "fragment_merge (single ([0 1; 0.1 0]))", "values", {"fn", "fragment_merge", "count", "1 pixel", "position", "row 2, column 1", "value", "0.1"};
    "fragment_merge ([0 1; 2 NaN])", "values", {"fn", "fragment_merge", "count", "1 pixel", "position", "row 2, column 2", "value", "NaN"};
    "fragment_merge ([1 -Inf Inf])", "values", {"fn", "fragment_merge", "count", "2 pixels", "position", "row 1, column 2", "value", "-Inf"};
    "fragment_merge ([1 2147483648])", "values", {"fn", "fragment_merge", "count", "1 pixel", "position", "row 1, column 2", "value", "2147483648"};
    "fragment_merge (single ([1 2147483647]))", "values", {"fn", "fragment_merge", "count", "1 pixel", "position", "row 1, column 2", "value", "2147483648"};
    "fragment_merge (uint32 ([1; 4294967295]))", "values", {"fn", "fragment_merge", "count", "1 pixel", "position", "row 2, column 1", "value", "4294967295"};
    "marker_flood ([-2147483649 0], true (1, 2))", "values", {"fn", "marker_flood", "count", "1 pixel", "position", "row 1, column 1", "value", "-2147483649"};
    "marker_flood ([0 0; 0 2.5], [1 1; 1 1])", "values", {"fn", "marker_flood", "count", "1 pixel", "position", "row 2, column 2", "value", "2.5"};
    "fragment_merge (int64 ([1 3000000000 -3000000000]))", "wide", {"fn", "fragment_merge", "count", "2 pixels", "position", "row 1, column 2", "value", "3000000000"};
    "marker_flood (int64 ([0; -2147483649]), true (2, 1))", "wide", {"fn", "marker_flood", "count", "1 pixel", "position", "row 2, column 1", "value", "-2147483649"};
    "fragment_merge (uint64 ([1 18446744073709551615]))", "wide", {"fn", "fragment_merge", "count", "1 pixel", "position", "row 1, column 2", "value", "18446744073709551615"};
    "fragment_merge (int8 ([1 -1; -5 0]))", "negative", {"fn", "fragment_merge", "count", "2 pixels", "position", "row 2, column 1", "value", "-5"};
    "fragment_merge ([0 -2])", "negative", {"fn", "fragment_merge", "count", "1 pixel", "position", "row 1, column 2", "value", "-2"};
    "fragment_merge (uint8 (1), 8)", "connectivity", {"fn", "fragment_merge"};
    "fragment_merge (uint8 (1), 4)", "connectivity", {"fn", "fragment_merge"};
    "fragment_merge (uint8 (1), 'conn', 4)", "connectivity", {"fn", "fragment_merge"};
    "marker_flood (uint8 (1), true, 8)", "connectivity", {"fn", "marker_flood"};
    "fragment_merge (uint8 (1), 'as_host')", "as_host_value", {"fn", "fragment_merge"};
    "fragment_merge (uint8 (1), 'as_host', 'yes')", "as_host_value", {"fn", "fragment_merge"};
    "marker_flood (uint8 (1), true, 'as_host', true, 'as_host', true)", "as_host_value", {"fn", "marker_flood"};
    "fragment_merge (zeros (0, 3))", "empty", {"fn", "fragment_merge", "what", "label image", "size", "0 x 3"};
    "marker_flood ([], true)", "empty", {"fn", "marker_flood", "what", "marker image", "size", "0 x 0"};
    "marker_flood (1, false (1, 0))", "empty", {"fn", "marker_flood", "what", "mask", "size", "1 x 0"};
    "fragment_merge (zeros (4, 5, 3, 'uint8'))", "pages", {"fn", "fragment_merge", "what", "label image", "size", "4 x 5 x 3"};
    "fragment_merge (ones (4, 5, 1, 2))", "pages", {"fn", "fragment_merge", "what", "label image", "size", "4 x 5 x 1 x 2"};
    "marker_flood (zeros (4, 5, 3), true (4, 5))", "pages", {"fn", "marker_flood", "what", "marker image", "size", "4 x 5 x 3"};
    "marker_flood (zeros (4, 5), true (4, 5, 2))", "pages", {"fn", "marker_flood", "what", "mask", "size", "4 x 5 x 2"};
    "fragment_merge (true (3))", "logical_image", {"fn", "fragment_merge"};
    "marker_flood (logical ([1 0]), uint8 ([2 0]))", "mask_first", {"fn", "marker_flood"};
    "fragment_merge ('ab')", "image_class", {"fn", "fragment_merge", "what", "label image", "class", "char"};
    "fragment_merge ({1})", "image_class", {"fn", "fragment_merge", "what", "label image", "class", "cell"};
    "fragment_merge (@sin)", "image_class", {"fn", "fragment_merge", "what", "label image", "class", "function_handle"};
    "marker_flood (struct ('a', 1), true)", "image_class", {"fn", "marker_flood", "what", "marker image", "class", "struct"};
    "marker_flood (uint8 (1), 'a')", "mask_class", {"fn", "marker_flood", "class", "char"};
    "marker_flood (uint8 (1), {true})", "mask_class", {"fn", "marker_flood", "class", "cell"};
    "fragment_merge ([1+2i 0])", "complex", {"fn", "fragment_merge", "what", "label image"};
    "marker_flood ([1 0], [1i 0])", "complex", {"fn", "marker_flood", "what", "mask"};
    "marker_flood (zeros (3, 4), true (4, 3))", "sizes", {"fn", "marker_flood", "size", "4 x 3", "marker_size", "3 x 4"};
  };
  met = {};
  for k = 1:rows (calls)
    expect_sentence (calls{k, 1}, calls{k, 2}, fill (sentences.(calls{k, 2}), calls{k, 3}));
    met{end + 1} = calls{k, 2};
  endfor

  ## Without the image package, fragment_merge says where bwlabel comes
  ## from, instead of the plug-in's "Error occurred in Matlab bwlabel.".
  pkg unload image
  unwind_protect
    expect_sentence ("fragment_merge (uint8 ([1 0 1]))", "bwlabel", sentences.bwlabel);
    met{end + 1} = "bwlabel";
  unwind_protect_cleanup
    pkg load image
  end_unwind_protect

  untested = setdiff (fieldnames (sentences), met);
  if (! isempty (untested))
    error ("wrappers_test:untested", "no call meets the rows %s", strjoin (untested', ", "));
  endif
  printf ("wrappers: results in every class, %d refusals as the table words them\n", numel (met));
endfunction

## The sentences of one column of the table, by case.
function sentences = read_sentences (table, column)
  lines = strsplit (fileread (table), "\n");
  rows = lines(strncmp (lines, "| ", 2));
  header = strsplit (rows{1}(3:end-2), " | ");
  at = find (strcmp (header, column));
  sentences = struct ();
  for k = 2:numel (rows)
    cells = strsplit (rows{k}(3:end-2), " | ");
    if (! strcmp (cells{at}, "-"))  # a row this front end has not
      sentences.(strrep (cells{1}, "`", "")) = strrep (cells{at}, "`", "");
    endif
  endfor
endfunction

function text = fill (template, values)
  text = template;
  for k = 1:2:numel (values)
    text = strrep (text, ["{" values{k} "}"], values{k + 1});
  endfor
  if (any (text == "{"))
    error ("wrappers_test:fill", "unfilled: %s", text);
  endif
endfunction

function expect_sentence (code, id, sentence)
  try
    eval ([code ";"]);
  catch err
    if (! strcmp (err.message, sentence) || ! strcmp (err.identifier, ["labelmex:" id]))
      error ("wrappers_test:mismatch", "%s\n  raised:   %s (%s)\n  expected: %s (labelmex:%s)", code,
             err.message, err.identifier, sentence, id);
    endif
    return;
  end_try_catch
  error ("wrappers_test:none", "%s raised no error", code);
endfunction
