# cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DVERSION=... -DMAKEFILE=... -DFILES=...
#       -DOCTAVE_DIR=... -DMATLAB_FILES=... -P octave_package.cmake
#
# Lays out labelmex-VERSION in Octave's package layout and packs it as
# BINARY_DIR/labelmex-VERSION.tar.gz:
#   DESCRIPTION INDEX COPYING post_install.m
#   inst/     the wrappers, labelmex.m and private/: the files MATLAB_FILES
#             lists (one a line, relative to OCTAVE_DIR, where the build laid
#             them out), the plug-ins' help files apart
#   mexhelp/  the plug-ins' help files (NAME_mex.m), put beside the compiled
#             plug-ins by post_install.m
#   src/      the plug-in sources and their headers (FILES, one path a line)
#             and the Makefile pkg install runs (MAKEFILE); both made from
#             the plug-ins' source lists at configure time
set(name labelmex-${VERSION})
set(stage ${BINARY_DIR}/package/${name})
file(REMOVE_RECURSE ${BINARY_DIR}/package)
file(MAKE_DIRECTORY ${stage}/inst ${stage}/mexhelp ${stage}/src)

string(TIMESTAMP DATE "%Y-%m-%d" UTC)
configure_file(${SOURCE_DIR}/matlab/octave_package/DESCRIPTION.in ${stage}/DESCRIPTION @ONLY)
file(COPY ${SOURCE_DIR}/matlab/octave_package/INDEX ${SOURCE_DIR}/matlab/octave_package/post_install.m
          ${SOURCE_DIR}/COPYING DESTINATION ${stage})
file(STRINGS ${MATLAB_FILES} matlab_files)
foreach(f ${matlab_files})
  get_filename_component(folder ${f} DIRECTORY)
  if(f MATCHES "_mex\\.m$")
    file(COPY ${OCTAVE_DIR}/${f} DESTINATION ${stage}/mexhelp)
  else()
    file(COPY ${OCTAVE_DIR}/${f} DESTINATION ${stage}/inst/${folder})
  endif()
endforeach()
file(STRINGS ${FILES} sources)
file(COPY ${sources} ${MAKEFILE} DESTINATION ${stage}/src)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${BINARY_DIR}/${name}.tar.gz ${name}
                WORKING_DIRECTORY ${BINARY_DIR}/package RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "could not pack ${name}.tar.gz")
endif()
