function answer = ispc ()
% Stands in for ispc: true when build_mex_check pretends to run on Windows.
  global build_mex_system
  answer = strcmp (build_mex_system, 'windows');
end
