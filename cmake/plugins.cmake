# labelmex_add_plugin(NAME SOURCES ...)
#
# One plug-in, built from one set of sources for every host we can build
# here:
# - the embedded host: ${CMAKE_BINARY_DIR}/plugins/NAME.so, a module linked
#   against our libmx and libmex;
# - GNU Octave (LABELMEX_OCTAVE): ${CMAKE_BINARY_DIR}/octave/NAME.mex, built
#   by mkoctfile --mex.
# Both export mexFunction and nothing else.
set(LABELMEX_COMMON_DIR ${CMAKE_SOURCE_DIR}/common)
set(LABELMEX_COMMON_SOURCES ${LABELMEX_COMMON_DIR}/label_image.cpp ${LABELMEX_COMMON_DIR}/int32_list.cpp)
set(LABELMEX_EXPORTS_MAP ${LABELMEX_COMMON_DIR}/mexfunction.map)
set(LABELMEX_OCTAVE_DIR ${CMAKE_BINARY_DIR}/octave)

function(labelmex_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set(sources ${arg_SOURCES} ${LABELMEX_COMMON_SOURCES})

  add_library(${name} MODULE ${sources})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins
    LINK_DEPENDS ${LABELMEX_EXPORTS_MAP})
  target_include_directories(${name} PRIVATE ${LABELMEX_COMMON_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE mx mex)
  target_link_options(${name} PRIVATE -Wl,--version-script=${LABELMEX_EXPORTS_MAP} -Wl,--no-undefined)

  if(LABELMEX_OCTAVE)
    set(output ${LABELMEX_OCTAVE_DIR}/${name}.mex)
    file(GLOB headers ${LABELMEX_COMMON_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${LABELMEX_OCTAVE_DIR}/${name}.obj
      COMMAND ${CMAKE_COMMAND} -E chdir ${LABELMEX_OCTAVE_DIR}/${name}.obj
              ${MKOCTFILE} --mex -I${LABELMEX_COMMON_DIR} -I${CMAKE_CURRENT_SOURCE_DIR}
              -Wl,--version-script=${LABELMEX_EXPORTS_MAP} -o ${output} ${sources}
      DEPENDS ${sources} ${headers} ${LABELMEX_EXPORTS_MAP}
      COMMENT "Building ${name}.mex for GNU Octave"
      VERBATIM)
    add_custom_target(${name}_octave ALL DEPENDS ${output})
  endif()
endfunction()
