function mex (varargin)
% Stands in for MATLAB's mex while build_mex_check runs matlab/build_mex.m
% under Octave: records each call instead of compiling.
  global build_mex_calls
  build_mex_calls{end + 1} = varargin;
end
