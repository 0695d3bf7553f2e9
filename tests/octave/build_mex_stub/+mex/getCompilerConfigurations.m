function compiler = getCompilerConfigurations (language, which)
% Stands in for MATLAB's mex.getCompilerConfigurations: the C++ compiler
% build_mex_check pretends mex -setup chose (a struct like MATLAB's
% CompilerConfiguration), or an empty one for none.
  global build_mex_compiler
  if (! strcmp (language, 'C++') || ! strcmp (which, 'Selected'))
    error ('getCompilerConfigurations stand-in: asked for %s, %s', language, which);
  endif
  compiler = build_mex_compiler;
end
