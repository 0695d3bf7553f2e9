function build_mex_check (root, list_file, version, outdir)
% Runs matlab/build_mex.m of ROOT (a source tree, or the MATLAB package
% unpacked) into OUTDIR with mex recorded (build_mex_stub/mex.m) and checks
% that it compiles each plug-in from exactly the sources of the CMake build,
% listed in LIST_FILE as "NAME PATH" lines, PATH relative to ROOT; that
% every source it names exists; and that the labelmex.m MATLAB then finds
% (the one build_mex wrote, or the package's) says VERSION, CMake's.
  global build_mex_calls
  build_mex_calls = {};
  addpath (fullfile (fileparts (mfilename ('fullpath')), 'build_mex_stub'));
  addpath (fullfile (root, 'matlab'));
  if (! exist (outdir, 'dir'))
    mkdir (outdir);
  endif
  build_mex (outdir);
  found = fullfile (outdir, 'labelmex.m');
  if (! exist (found, 'file'))
    found = fullfile (root, 'matlab', 'labelmex.m');
  endif
  written = fileread (found);
  if (isempty (strfind (written, ['version ' version '.'])) || ! isempty (strfind (written, '@')))
    error ('build_mex_check: %s does not give version %s:\n%s', found, version, written);
  endif

  expected = struct ();
  lines = strsplit (strtrim (fileread (list_file)), "\n");
  for k = 1:numel (lines)
    parts = strsplit (strtrim (lines{k}), ' ');
    if (! isfield (expected, parts{1}))
      expected.(parts{1}) = {};
    endif
    expected.(parts{1}){end + 1} = parts{2};
  endfor

  built = {};
  for k = 1:numel (build_mex_calls)
    args = build_mex_calls{k};
    name = args{find (strcmp (args, '-output')) + 1};
    built{end + 1} = name;
    % Sources are the arguments that are neither options nor their values.
    skip = false (size (args));
    skip(find (ismember (args, {'-outdir', '-output'})) + 1) = true;
    sources = {};
    for a = 1:numel (args)
      if (! skip(a) && args{a}(1) != '-')
        if (! exist (args{a}, 'file'))
          error ('build_mex_check: %s names %s, which does not exist', name, args{a});
        endif
        sources{end + 1} = strrep (args{a}, [root filesep], '');
      endif
    endfor
    if (! isfield (expected, name))
      error ('build_mex_check: build_mex builds %s, which CMake does not', name);
    endif
    if (! strcmp (args{find (strcmp (args, '-outdir')) + 1}, outdir))
      error ('build_mex_check: build_mex builds %s outside %s', name, outdir);
    endif
    if (! isequal (sort (sources), sort (expected.(name))))
      error ('build_mex_check: %s: build_mex compiles {%s}, CMake {%s}', name, ...
             strjoin (sort (sources), ', '), strjoin (sort (expected.(name)), ', '));
    endif
  endfor
  missing = setdiff (fieldnames (expected), built);
  if (! isempty (missing))
    error ('build_mex_check: build_mex does not build %s', strjoin (missing, ', '));
  endif
  printf ('build_mex builds %s from the CMake lists\n', strjoin (built, ' and '));
end
