## run_cases (DIR, COUNT)
## Runs every case file of DIR through the Octave plug-ins and writes what
## each call returned, in the format of case_files.h. Each call the wrappers
## can make with 'as_host', true is made through them too, and must give
## the same answer.
function run_cases (dir, count)
  pkg load image
  names = {"marker_flood_mex", "fragment_merge_mex"};
  for k = 0:count-1
    fid = fopen (sprintf ("%s/case_%04d.lmx", dir, k), "r", "ieee-le");
    assert (strcmp (char (fread (fid, 4, "uchar")'), "LMXC"));
    fn = fread (fid, 1, "uint32");
    nlhs = fread (fid, 1, "uint32");
    nargs = fread (fid, 1, "uint32");
    args = cell (1, nargs);
    for a = 1:nargs
      args{a} = read_array (fid);
    endfor
    fclose (fid);

    [status, message, out] = run_call (names{fn + 1}, nlhs, args);
    ## Through the wrapper with 'as_host', true, where the wrapper takes the
    ## call's shape, the answer must be the plug-in's own.
    if (fn == 0 && nargs == 2 && any (nlhs == [1 2]))
      [wstatus, wmessage, wout] = run_call ("marker_flood", nlhs, {args{:}, "as_host", true});
    elseif (fn == 1 && any (nargs == [1 2]) && nlhs == 1)
      [wstatus, wmessage, wout] = run_call ("fragment_merge", nlhs, {args{1}, "as_host", true});
    else
      wstatus = status; wmessage = message; wout = out;
    endif
    if (wstatus != status || ! strcmp (wmessage, message) || ! isequaln (wout, out)
        || ! isequal (cellfun (@class, wout, "uniformoutput", false), cellfun (@class, out, "uniformoutput", false)))
      error ("run_cases: case %d: through the wrapper with as_host the answer differs", k);
    endif

    fid = fopen (sprintf ("%s/octave_%04d.lmx", dir, k), "w", "ieee-le");
    fwrite (fid, "LMXR", "uchar");
    fwrite (fid, status, "uint32");
    if (status)
      fwrite (fid, numel (message), "uint32");
      fwrite (fid, message, "uchar");
    else
      for r = 1:nlhs
        write_array (fid, out{r});
      endfor
    endif
    fclose (fid);
  endfor
endfunction

function [status, message, out] = run_call (name, nlhs, args)
  out = cell (1, nlhs);
  status = 0;
  message = "";
  try
    [out{:}] = feval (name, args{:});
  catch err
    status = 1;
    message = err.message;
  end_try_catch
endfunction

function a = read_array (fid)
  id = fread (fid, 1, "uint32");
  m = fread (fid, 1, "uint32");
  n = fread (fid, 1, "uint32");
  cls = class_name (id);
  if (strcmp (cls, "logical"))
    a = logical (reshape (fread (fid, m * n, "*uint8"), m, n));
  else
    a = reshape (fread (fid, m * n, ["*" cls]), m, n);
  endif
endfunction

function write_array (fid, a)
  ids = struct ("logical", 3, "double", 6, "single", 7, "int8", 8, "uint8", 9, "int16", 10,
                "uint16", 11, "int32", 12, "uint32", 13);
  fwrite (fid, [ids.(class (a)) rows(a) columns(a)], "uint32");
  if (islogical (a))
    fwrite (fid, a, "uint8");
  else
    fwrite (fid, a, class (a));
  endif
endfunction

function cls = class_name (id)
  names = {"", "", "logical", "", "", "double", "single", "int8", "uint8", "int16", "uint16", "int32", "uint32"};
  cls = names{id};
endfunction
