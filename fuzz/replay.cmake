# Runs every file of CORPUS once through the fuzz target TARGET; any crash,
# leak, sanitizer report, broken check or timeout fails the test. Files are
# passed one by one, so that libFuzzer runs them without writing anything
# into the corpus folder.
file(GLOB cases ${CORPUS}/*)
list(LENGTH cases count)
if(count EQUAL 0)
  message(FATAL_ERROR "no cases in ${CORPUS}")
endif()
execute_process(COMMAND ${TARGET} -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=512 ${cases}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${output}\n${TARGET} failed on a case of ${CORPUS} (status ${status})")
endif()
message(STATUS "${count} cases of ${CORPUS} replayed")
