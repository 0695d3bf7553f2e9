# cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DVERSION=... -DFILES=... -DLABELMEX_M=... -P matlab_package.cmake
#
# Lays out labelmex-VERSION-matlab as matlab/build_mex.m expects the source
# tree around it, and packs it as BINARY_DIR/labelmex-VERSION-matlab.zip:
#   README.md   for MATLAB users (matlab/matlab_package/README.md.in)
#   COPYING
#   matlab/     every .m file of matlab/ and matlab/private/: build_mex.m,
#               help files, wrappers and their helpers; and labelmex.m
#               (LABELMEX_M, with the version filled in)
#   common/ marker_flood/ fragment_merge/
#               the plug-in sources and the headers beside them (FILES, one
#               absolute path a line), each at its place in the source tree
set(name labelmex-${VERSION}-matlab)
set(stage ${BINARY_DIR}/matlab_package/${name})
file(REMOVE_RECURSE ${BINARY_DIR}/matlab_package)
file(MAKE_DIRECTORY ${stage}/matlab)

configure_file(${SOURCE_DIR}/matlab/matlab_package/README.md.in ${stage}/README.md @ONLY)
file(COPY ${SOURCE_DIR}/COPYING DESTINATION ${stage})
file(GLOB m_files ${SOURCE_DIR}/matlab/*.m)
file(COPY ${m_files} ${LABELMEX_M} DESTINATION ${stage}/matlab)
file(GLOB private_files ${SOURCE_DIR}/matlab/private/*.m)
file(COPY ${private_files} DESTINATION ${stage}/matlab/private)
file(STRINGS ${FILES} sources)
foreach(source ${sources})
  file(RELATIVE_PATH relative ${SOURCE_DIR} ${source})
  get_filename_component(folder ${relative} DIRECTORY)
  file(COPY ${source} DESTINATION ${stage}/${folder})
endforeach()

file(REMOVE ${BINARY_DIR}/${name}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${BINARY_DIR}/${name}.zip --format=zip ${name}
                WORKING_DIRECTORY ${BINARY_DIR}/matlab_package RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "could not pack ${name}.zip")
endif()
