## matlab_syntax_check (FOLDER, CASES)
## The .m files of FOLDER (matlab/: the wrappers, labelmex.m.in, private/)
## are MATLAB code too, so they keep to what MATLAB reads: no '!', '#',
## double-quoted strings, endif and kin, '++' or '+=', Octave-only
## functions, default argument values or '\' continuations. Lines of
## %! test blocks are Octave's alone (MATLAB reads them as comments) and
## are left out. CASES, lines of "clean: CODE" or "flagged: CODE", shows
## first that the check tells the two apart.
function matlab_syntax_check (folder, cases)
  wrong = {};
  lines = strsplit (strtrim (fileread (cases)), "\n");
  for k = 1:numel (lines)
    [verdict, code] = strtok (lines{k}, ":");
    code = code(3:end);
    found = problems (code);
    if (strcmp (verdict, "flagged") == isempty (found))
      wrong{end + 1} = sprintf ("  %s: %s (%s)", verdict, code, strjoin (found, ", "));
    endif
  endfor
  if (! isempty (wrong))
    error ("matlab_syntax_check: the check misjudges:\n%s", strjoin (wrong, "\n"));
  endif

  files = [glob(fullfile (folder, "*.m")); glob(fullfile (folder, "*.m.in")); glob(fullfile (folder, "private", "*.m"))];
  for f = files'
    text = strsplit (fileread (f{1}), "\n");
    for n = 1:numel (text)
      found = problems (text{n});
      if (! isempty (found))
        wrong{end + 1} = sprintf ("  %s:%d: %s: %s", f{1}, n, strjoin (found, ", "), strtrim (text{n}));
      endif
    endfor
  endfor
  if (! isempty (wrong))
    error ("matlab_syntax_check: not MATLAB:\n%s", strjoin (wrong, "\n"));
  endif
  printf ("matlab syntax: %d files, %d cases of the check\n", numel (files), numel (lines));
endfunction

## What in LINE MATLAB would not read.
function found = problems (line)
  found = {};
  if (regexp (line, '^\s*%!', "once"))
    return;
  endif
  [code, double_quoted] = code_of (line);
  if (double_quoted)
    found{end + 1} = "a double-quoted string (MATLAB: single quotes)";
  endif
  rules = {
    '!',                                   "'!' (MATLAB: ~)";
    '#',                                   "'#' (MATLAB comments begin with %)";
    '\+\+|--',                             "'++' or '--'";
    '[-+*/^|&]=',                          "an operator such as '+='";
    '\*\*',                                "'**' (MATLAB: ^)";
    '\\\s*$',                              "a '\\' continuation (MATLAB: ...)";
    ['\<(endif|endfor|endwhile|endfunction|endswitch|endparfor|end_try_catch|unwind_protect|' ...
     'unwind_protect_cleanup|end_unwind_protect|until)\>'], "an Octave keyword (MATLAB: end, try/catch)";
    '\<(printf|puts|fputs|fdisp|columns|rows|nthargout|isargout|ifelse|merge|postpad|prepad)\s*\(', ...
                                           "an Octave-only function";
    '\<print_usage\>',                     "print_usage (Octave only)";
    '^\s*function\>[^(]*\([^)]*=',         "a default argument value";
  };
  for r = 1:rows (rules)
    if (! isempty (regexp (code, rules{r, 1}, "once")))
      found{end + 1} = rules{r, 2};
    endif
  endfor
endfunction

## LINE with the text of its strings and its comment taken out, and
## whether it holds a double-quoted string. A quote opens a string unless
## it follows a name, a number, a closing bracket, a dot or a quote: then
## it is a transpose, as MATLAB reads it.
function [code, double_quoted] = code_of (line)
  code = "";
  double_quoted = false;
  k = 1;
  while (k <= numel (line))
    c = line(k);
    if (c == "%")
      break;
    elseif (c == "'" && (isempty (code) || isempty (regexp (code(end), "[A-Za-z0-9_)\\]}.']"))))
      k = k + 1;  # skip to the closing quote; '' is a quote inside
      while (k <= numel (line) && ! (line(k) == "'" && (k == numel (line) || line(k + 1) != "'")))
        k = k + 1 + (line(k) == "'");
      endwhile
      code = [code "''"];
    elseif (c == '"')
      double_quoted = true;
      k = k + 1;
      while (k <= numel (line) && line(k) != '"')
        k = k + 1 + (line(k) == '\');
      endwhile
      code = [code "''"];
    else
      code = [code c];
    endif
    k = k + 1;
  endwhile
endfunction
