## expect_error (CODE, MESSAGE, [PLUGIN])
## Evaluates CODE and checks that it raises MESSAGE as a plug-in raises it
## through mexErrMsgTxt: Octave puts the function's name and ": " in front
## and drops one trailing newline. The plug-in is PLUGIN, or else the one
## CODE names.
function expect_error (code, message, fname)
  if (nargin < 3)
    fname = regexp (code, '[a-z_]+_mex', 'match', 'once');
  endif
  if (numel (message) > 0 && message(end) == "\n")
    message = message(1:end-1);
  endif
  expected = [fname ": " message];
  try
    eval (code);
  catch err
    if (! strcmp (err.message, expected))
      error ("expect_error:mismatch", "%s\n  raised:   %s\n  expected: %s", code,
             undo_string_escapes (err.message), undo_string_escapes (expected));
    endif
    return;
  end_try_catch
  error ("expect_error:none", "%s raised no error", code);
endfunction
