## pkg puts compiled functions in an architecture folder apart from the .m
## files; help and test blocks reach a compiled function only from a .m
## file beside it, so the help files of the plug-ins go there.
function post_install (desc)
  mexfiles = glob (fullfile (desc.archprefix, "*", "*.mex"));
  if (isempty (mexfiles))
    error ("labelmex: no compiled plug-ins found under %s", desc.archprefix);
  endif
  [status, message] = copyfile (fullfile ("mexhelp", "*.m"), fileparts (mexfiles{1}));
  if (! status)
    error ("labelmex: cannot install the plug-ins' help files: %s", message);
  endif
endfunction
