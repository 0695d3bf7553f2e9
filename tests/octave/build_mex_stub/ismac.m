function answer = ismac ()
% Stands in for ismac: true when build_mex_check pretends to run on a Mac.
  global build_mex_system
  answer = strcmp (build_mex_system, 'mac');
end
