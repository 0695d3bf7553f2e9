# labelmex_add_plugin(NAME SOURCES ...)
#
# One plug-in, built from one set of sources for every host we can build
# here:
# - the embedded host: ${CMAKE_BINARY_DIR}/plugins/NAME.so, a module linked
#   against our libmx and libmex;
# - GNU Octave (LABELMEX_OCTAVE): ${CMAKE_BINARY_DIR}/octave/NAME.mex, built
#   by mkoctfile --mex.
# Both export mexFunction and nothing else.
#
# The SOURCES given here, with the common sources, are the one list of a
# plug-in's sources: labelmex_write_plugin_source_lists() turns them into
# the Octave package's Makefile, and a test checks matlab/build_mex.m
# against them.
set(LABELMEX_COMMON_DIR ${CMAKE_SOURCE_DIR}/common)
set(LABELMEX_COMMON_SOURCES ${LABELMEX_COMMON_DIR}/label_image.cpp ${LABELMEX_COMMON_DIR}/int32_list.cpp)
set(LABELMEX_EXPORTS_MAP ${LABELMEX_COMMON_DIR}/mexfunction.map)
set(LABELMEX_OCTAVE_DIR ${CMAKE_BINARY_DIR}/octave)

# The plug-ins' conversion of a value to a label (common/label_conversion.h,
# no host in it), for host-side code that must read values as they do.
add_library(label_conversion INTERFACE)
target_include_directories(label_conversion INTERFACE ${LABELMEX_COMMON_DIR})

function(labelmex_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set(sources ${arg_SOURCES} ${LABELMEX_COMMON_SOURCES})

  set_property(GLOBAL APPEND PROPERTY LABELMEX_PLUGINS ${name})
  set_property(GLOBAL PROPERTY LABELMEX_PLUGIN_SOURCES_${name} ${sources})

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

# labelmex_write_plugin_source_lists(MAKEFILE_OUT LIST_OUT), after every
# labelmex_add_plugin:
# - MAKEFILE_OUT: the Makefile that Octave's pkg install runs in the
#   package's src/ folder, where every source lies flat;
# - LIST_OUT: one line per source, "NAME PATH" with PATH relative to the
#   source tree, for checking matlab/build_mex.m.
function(labelmex_write_plugin_source_lists makefile_out list_out)
  get_property(plugins GLOBAL PROPERTY LABELMEX_PLUGINS)
  set(PLUGIN_TARGETS "")
  set(PLUGIN_RULES "")
  set(lines "")
  foreach(name ${plugins})
    get_property(sources GLOBAL PROPERTY LABELMEX_PLUGIN_SOURCES_${name})
    set(flat "")
    foreach(source ${sources})
      get_filename_component(file ${source} NAME)
      list(APPEND flat ${file})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
      string(APPEND lines "${name} ${relative}\n")
    endforeach()
    list(JOIN flat " " flat)
    string(APPEND PLUGIN_TARGETS " ${name}.mex")
    string(APPEND PLUGIN_RULES "${name}.mex: ${flat}\n\t$(MKOCTFILE) --mex -o $@ $^\n\n")
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/matlab/octave_package/Makefile.in ${makefile_out} @ONLY)
  file(WRITE ${list_out} "${lines}")
endfunction()
