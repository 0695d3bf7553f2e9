# labelmex_check_flat_names(WHERE FILE ...)
#
# Refuses, naming both, two FILEs of one name bound for the flat folder
# WHERE, where the second would silently replace the first. Names are
# compared ignoring case, as the file systems of Windows and macOS do.
# Runs at configure time and in script mode (cmake -P).
function(labelmex_check_flat_names where)
  foreach(path ${ARGN})
    get_filename_component(name ${path} NAME)
    string(TOLOWER ${name} name)
    if(DEFINED first_${name})
      message(FATAL_ERROR "${where} would receive two files of one name: ${first_${name}} and ${path}")
    endif()
    set(first_${name} ${path})
  endforeach()
endfunction()
