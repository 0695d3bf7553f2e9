## IMAGE_OUT = fragment_merge_as_host (IMAGE_IN)
## fragment_merge with 'as_host', true: the plug-in as it is, through the
## wrapper, so that the plug-in's own checks run both ways.
function image_out = fragment_merge_as_host (image_in)
  image_out = fragment_merge (image_in, "as_host", true);
endfunction
