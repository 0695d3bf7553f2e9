## [...] = marker_flood_as_host (MARKERS, MASK)
## marker_flood with 'as_host', true: the plug-in as it is, through the
## wrapper, so that the plug-in's own checks run both ways.
function varargout = marker_flood_as_host (varargin)
  [varargout{1:max (nargout, 1)}] = marker_flood (varargin{:}, "as_host", true);
endfunction
