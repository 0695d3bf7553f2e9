# cmake -DSOURCE_DIR=... -P flat_names_test.cmake
#
# labelmex_check_flat_names on a table of cases, each in a cmake -P of its
# own, since a refusal ends the script that makes it. Names that differ in
# case alone are one file where the package may be unpacked (Windows,
# macOS).
if(DEFINED FILES)
  include(${SOURCE_DIR}/cmake/flat_names.cmake)
  labelmex_check_flat_names("src/" ${FILES})
  return()
endif()

set(failures "")
function(expect files refusal)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} "-DFILES=${files}" -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(refusal STREQUAL "")
    if(NOT status EQUAL 0)
      set(failures "${failures}\n  ${files}: refused: ${output}" PARENT_SCOPE)
    endif()
  elseif(status EQUAL 0 OR NOT output MATCHES "${refusal}")
    set(failures "${failures}\n  ${files}: wanted \"${refusal}\", got status ${status}: ${output}" PARENT_SCOPE)
  endif()
endfunction()

expect("common/label_image.cpp;common/label_image.h;marker_flood/propagate_markers.cpp;fragment_merge/label_runs.h" "")
expect("common/int32_list.h;marker_flood/nonzero_words.h;fragment_merge/int32_list.h"
       "src/ would receive two files of one name: common/int32_list.h and fragment_merge/int32_list.h")
expect("marker_flood/Label_Runs.h;common/host_api.h;fragment_merge/label_runs.h"
       "src/ would receive two files of one name: marker_flood/Label_Runs.h and fragment_merge/label_runs.h")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "flat names:${failures}")
endif()
