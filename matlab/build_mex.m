function build_mex ()
% BUILD_MEX  Compile the labelmex plug-ins with MATLAB's mex.
%
%   build_mex
%
%   Builds marker_flood_mex and fragment_merge_mex from the source tree
%   into this folder, next to their help files, with the 32-bit array
%   dimensions the plug-ins are written for (-compatibleArrayDims). Needs a
%   C++ compiler that mex supports (mex -setup C++); fragment_merge_mex
%   needs bwlabel from the Image Processing Toolbox at run time. Add this
%   folder to the path afterwards.
  here = fileparts (mfilename ('fullpath'));
  root = fileparts (here);
  common = fullfile (root, 'common');
  build_one (here, common, fullfile (root, 'marker_flood'), 'marker_flood_mex', {'propagate_markers.cpp', 'nonzero_words.cpp'});
  build_one (here, common, fullfile (root, 'fragment_merge'), 'fragment_merge_mex', ...
             {'collect_labels.cpp', 'compute_label_boxes.cpp', 'component_labeller.cpp', 'repair_fragments.cpp'});
end

function build_one (outdir, common, folder, name, kernels)
  sources = [{fullfile(folder, [name '.cpp'])}, fullfile(folder, kernels), {fullfile(common, 'label_image.cpp'), fullfile(common, 'int32_list.cpp')}];
  mex ('-compatibleArrayDims', '-outdir', outdir, '-output', name, ['-I' common], ['-I' folder], sources{:});
end
