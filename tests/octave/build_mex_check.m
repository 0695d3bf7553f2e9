function build_mex_check (root, list_file, version, outdir)
% Runs matlab/build_mex.m of ROOT (a source tree, or the MATLAB package
% unpacked) into OUTDIR with mex, its compiler choice and the system
% recorded or pretended (build_mex_stub/) as on each system and compiler a
% MATLAB user may have, and checks each time that it compiles each plug-in
% into OUTDIR from exactly the sources of the CMake build, listed in
% LIST_FILE as "NAME PATH" lines, PATH relative to ROOT (every one of which
% exists), with exactly the options the plug-ins need: -compatibleArrayDims
% and -O, and no other (no -R2018a or -largeArrayDims, no -g, no processor
% flags); and that the labelmex.m MATLAB then finds (the one build_mex
% wrote, or the package's) says VERSION, CMake's. Without a compiler,
% build_mex must stop and say what to install on that system.
  global build_mex_calls build_mex_system build_mex_compiler
  warning ('off', 'Octave:shadowed-function');
  addpath (fullfile (fileparts (mfilename ('fullpath')), 'build_mex_stub'));
  addpath (fullfile (root, 'matlab'));
  if (! exist (outdir, 'dir'))
    mkdir (outdir);
  endif
  expected = cmake_sources (list_file);

  % system, compiler (as MATLAB names it), manufacturer
  setups = {'linux', 'g++', 'GNU'
            'windows', 'MinGW64 Compiler (C++)', 'GNU'
            'windows', 'Microsoft Visual C++ 2022', 'Microsoft'
            'mac', 'Xcode Clang++', 'Apple'};
  for k = 1:rows (setups)
    build_mex_system = setups{k, 1};
    build_mex_compiler = struct ('Name', setups{k, 2}, 'Manufacturer', setups{k, 3}, 'Language', 'C++');
    build_mex_calls = {};
    build_mex (outdir);
    check_calls (root, outdir, build_mex_calls, expected, sprintf ('%s, %s', setups{k, 1:2}));
  endfor

  found = fullfile (outdir, 'labelmex.m');
  if (! exist (found, 'file'))
    found = fullfile (root, 'matlab', 'labelmex.m');
  endif
  written = fileread (found);
  if (isempty (strfind (written, ['version ' version '.'])) || ! isempty (strfind (written, '@')))
    error ('build_mex_check: %s does not give version %s:\n%s', found, version, written);
  endif

  % No compiler chosen: what to install, by system.
  hints = {'linux', 'g++'; 'windows', 'MinGW-w64'; 'mac', 'Xcode'};
  for k = 1:rows (hints)
    build_mex_system = hints{k, 1};
    build_mex_compiler = struct ('Name', {}, 'Manufacturer', {}, 'Language', {});
    build_mex_calls = {};
    try
      build_mex (outdir);
      error ('build_mex_check: %s without a compiler: build_mex went on', hints{k, 1});
    catch failure
      if (! strcmp (failure.identifier, 'build_mex:noCompiler') || isempty (strfind (failure.message, hints{k, 2})) ...
          || isempty (strfind (failure.message, 'mex -setup C++')))
        error ('build_mex_check: %s without a compiler: %s', hints{k, 1}, failure.message);
      endif
    end_try_catch
    if (! isempty (build_mex_calls))
      error ('build_mex_check: %s without a compiler: mex was called', hints{k, 1});
    endif
  endfor
  printf ('build_mex builds %s from the CMake lists, on %d systems and compilers\n', ...
          strjoin (fieldnames (expected)', ' and '), rows (setups));
end

% The CMake build's sources of each plug-in, by plug-in name.
function expected = cmake_sources (list_file)
  expected = struct ();
  lines = strsplit (strtrim (fileread (list_file)), "\n");
  for k = 1:numel (lines)
    parts = strsplit (strtrim (lines{k}), ' ');
    if (! isfield (expected, parts{1}))
      expected.(parts{1}) = {};
    endif
    expected.(parts{1}){end + 1} = parts{2};
  endfor
end

function check_calls (root, outdir, calls, expected, setup)
  built = {};
  for k = 1:numel (calls)
    args = calls{k};
    name = args{find (strcmp (args, '-output')) + 1};
    built{end + 1} = name;
    if (! strcmp (args{find (strcmp (args, '-outdir')) + 1}, outdir))
      error ('build_mex_check: %s: build_mex builds %s outside %s', setup, name, outdir);
    endif
    % Sources are the arguments that are neither options nor their values;
    % the options are those that change the code: every -option but the
    % output's and the include folders', and NAME=VALUE settings of mex.
    skip = false (size (args));
    skip(find (ismember (args, {'-outdir', '-output'})) + 1) = true;
    sources = {};
    options = {};
    for a = 1:numel (args)
      if (skip(a) || any (strcmp (args{a}, {'-outdir', '-output'})) || strncmp (args{a}, '-I', 2))
        continue;
      elseif (args{a}(1) == '-' || any (args{a} == '='))
        options{end + 1} = args{a};
      else
        if (! exist (args{a}, 'file'))
          error ('build_mex_check: %s: %s names %s, which does not exist', setup, name, args{a});
        endif
        sources{end + 1} = strrep (args{a}, [root filesep], '');
      endif
    endfor
    if (! isfield (expected, name))
      error ('build_mex_check: %s: build_mex builds %s, which CMake does not', setup, name);
    endif
    if (! isequal (sort (sources), sort (expected.(name))))
      error ('build_mex_check: %s: %s: build_mex compiles {%s}, CMake {%s}', setup, name, ...
             strjoin (sort (sources), ', '), strjoin (sort (expected.(name)), ', '));
    endif
    if (! isequal (sort (options), sort ({'-compatibleArrayDims', '-O'})))
      error ('build_mex_check: %s: %s: build_mex passes {%s}', setup, name, strjoin (options, ', '));
    endif
  endfor
  missing = setdiff (fieldnames (expected), built);
  if (! isempty (missing))
    error ('build_mex_check: %s: build_mex does not build %s', setup, strjoin (missing, ', '));
  endif
end
