## run_cases (DIR, COUNT)
## Runs every case file of DIR through the Octave plug-ins and writes what
## each call returned, in the format of case_files.h.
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

    out = cell (1, nlhs);
    status = 0;
    message = "";
    try
      [out{:}] = feval (names{fn + 1}, args{:});
    catch err
      status = 1;
      message = err.message;
    end_try_catch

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
