# cmake -DNM=... -DPLUGIN=... -P check_exports.cmake
# A plug-in exports mexFunction and nothing else.
execute_process(COMMAND ${NM} -D --defined-only ${PLUGIN} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PLUGIN}")
endif()
string(REGEX REPLACE "[0-9a-f]+ [A-Za-z] " "" names "${symbols}")
string(STRIP "${names}" names)
if(NOT names STREQUAL "mexFunction")
  message(FATAL_ERROR "${PLUGIN} exports:\n${names}")
endif()
