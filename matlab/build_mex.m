function build_mex (outdir)
% BUILD_MEX  Compile the labelmex plug-ins with MATLAB's mex.
%
%   build_mex
%   build_mex (OUTDIR)
%
%   Builds marker_flood_mex and fragment_merge_mex from the source tree
%   into this folder, next to their help files and the wrappers, with the
%   32-bit array dimensions the plug-ins are written for
%   (-compatibleArrayDims), optimised. In a source tree it also writes
%   labelmex.m there, whose help lists the functions and the version (the
%   MATLAB package comes with it). Add this folder to the path afterwards.
%   build_mex (OUTDIR) puts the plug-ins and labelmex.m in OUTDIR instead
%   (add both folders to the path then). fragment_merge needs bwlabel from
%   the Image Processing Toolbox at run time.
%
%   It needs a C++ compiler that mex supports, chosen with mex -setup C++:
%   on Windows the MinGW-w64 compiler add-on (Home > Add-Ons) or Microsoft
%   Visual C++; on a Mac Xcode, or its command line tools (xcode-select
%   --install in a terminal); on Linux g++.
  here = fileparts (mfilename ('fullpath'));
  root = fileparts (here);
  if nargin < 1
    outdir = here;
  end
  compiler = selected_compiler ();
  fprintf ('build_mex: compiling with %s\n', compiler.Name);
  flags = mex_flags ();
  % The sources of each plug-in, relative to the source tree: the lists of
  % the CMake build (marker_flood/ and fragment_merge/CMakeLists.txt, with
  % the common sources of cmake/plugins.cmake). A test checks that the two
  % agree.
  build_one (outdir, root, flags, 'marker_flood_mex', 'marker_flood', { ...
    'marker_flood/marker_flood_mex.cpp', ...
    'marker_flood/propagate_markers.cpp', ...
    'marker_flood/nonzero_words.cpp', ...
    'marker_flood/processor_check.cpp', ...
    'common/label_image.cpp', ...
    'common/int32_list.cpp'});
  build_one (outdir, root, flags, 'fragment_merge_mex', 'fragment_merge', { ...
    'fragment_merge/fragment_merge_mex.cpp', ...
    'fragment_merge/collect_labels.cpp', ...
    'fragment_merge/compute_label_boxes.cpp', ...
    'fragment_merge/piece_labeller.cpp', ...
    'fragment_merge/piece_reassignment.cpp', ...
    'fragment_merge/repair_fragments.cpp', ...
    'common/label_image.cpp', ...
    'common/int32_list.cpp'});
  template = fullfile (here, 'labelmex.m.in');
  if exist (template, 'file')
    write_labelmex (template, fullfile (outdir, 'labelmex.m'), project_version (root));
  end
end

% The C++ compiler mex -setup chose; none is an error that says what to
% install on this system.
function compiler = selected_compiler ()
  % feval: mex.getCompilerConfigurations is a function of the package mex.
  compiler = feval ('mex.getCompilerConfigurations', 'C++', 'Selected');
  if (isempty (compiler))
    if (ispc ())
      install = ['the MinGW-w64 compiler add-on (Home > Add-Ons > Get Add-Ons, search for MinGW) ' ...
                 'or Microsoft Visual C++'];
    elseif (ismac ())
      install = 'Xcode, or its command line tools (xcode-select --install in a terminal)';
    else
      install = 'g++';
    end
    error ('build_mex:noCompiler', ...
           'build_mex: mex has no C++ compiler; install %s, then run mex -setup C++', install);
  end
  compiler = compiler(1);
end

% The same on every system and compiler:
% - -compatibleArrayDims: the plug-ins create their arrays with the _700
%   functions, which take int dimensions: the 32-bit dimension API, which
%   this option selects. -R2018a (the interleaved complex API) implies
%   64-bit dimensions and cannot be combined with it.
% - -O: optimised, as mex builds by default.
% - No processor flags. The AVX2 code carries its own target attribute,
%   function by function, which GCC, Clang and MinGW-w64 take from the
%   source; a file-wide -mavx2 would let the compiler put AVX2 into the
%   portable code beside it, which then fails on processors without AVX2.
%   Microsoft Visual C++ has no such attribute and builds the portable code
%   alone (the check of the processor then always says no).
function flags = mex_flags ()
  flags = {'-compatibleArrayDims', '-O'};
end

function build_one (outdir, root, flags, name, folder, sources)
  paths = cellfun (@(s) fullfile (root, s), sources, 'UniformOutput', false);
  mex (flags{:}, '-outdir', outdir, '-output', name, ...
       ['-I' fullfile(root, 'common')], ['-I' fullfile(root, folder)], paths{:});
end

% The project's version, as CMake's project () states it for every build.
function v = project_version (root)
  v = regexp (fileread (fullfile (root, 'CMakeLists.txt')), 'project\s*\(\s*labelmex\s+VERSION\s+([0-9.]+)', ...
              'tokens', 'once');
  if isempty (v)
    error ('build_mex: no project (labelmex VERSION ...) in %s', fullfile (root, 'CMakeLists.txt'));
  end
  v = v{1};
end

% labelmex.m from its template, with the version filled in as CMake's
% configure_file fills it for Octave.
function write_labelmex (template, target, number)
  text = strrep (fileread (template), '@VERSION@', number);
  fid = fopen (target, 'w');
  if fid < 0
    error ('build_mex: cannot write %s', target);
  end
  fwrite (fid, text);
  fclose (fid);
end
