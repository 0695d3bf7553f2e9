# labelmex_add_plugin(NAME ENTRY SOURCE KERNELS SOURCE ...
#                     [PROCESSOR_CHECK SOURCE PORTABLE_CHECK SOURCE])
#
# One plug-in, built from one set of sources for every host we can build
# here:
# - the embedded host: ${CMAKE_BINARY_DIR}/plugins/NAME.so (NAME.mexw64 on
#   Windows), a module linked against our libmx and libmex, made of the
#   ENTRY (mexFunction) and the static library BASE_kernels (BASE is NAME
#   without _mex): the KERNELS and the PROCESSOR_CHECK with plugin_common,
#   the common sources. The unit tests link the same library, for what a
#   whole call cannot show; it brings its headers' folders with it.
# - GNU Octave (LABELMEX_OCTAVE): ${CMAKE_BINARY_DIR}/octave/NAME.mex, built
#   by mkoctfile --mex.
# - With LABELMEX_PORTABLE_COPY, for a plug-in whose kernels have
#   processor-specific forms: ${CMAKE_BINARY_DIR}/plugins-portable/NAME.so,
#   the same kernel objects with the PORTABLE_CHECK in place of the
#   PROCESSOR_CHECK. Both define the one function that says whether the
#   processor-specific forms may run; the portable one always says no, so
#   that this copy takes the portable forms on any processor, for the tests
#   to run and compare. The shipped plug-ins never contain it.
# Each exports mexFunction and nothing else.
#
# The ENTRY, KERNELS and PROCESSOR_CHECK given here, with the common
# sources, are the one list of a plug-in's sources:
# labelmex_write_plugin_source_lists() turns them into the Octave package's
# Makefile and file list, and a test checks matlab/build_mex.m against them.
include(${CMAKE_CURRENT_LIST_DIR}/flat_names.cmake)

set(LABELMEX_COMMON_DIR ${CMAKE_SOURCE_DIR}/common)
set(LABELMEX_COMMON_SOURCES ${LABELMEX_COMMON_DIR}/label_image.cpp ${LABELMEX_COMMON_DIR}/int32_list.cpp)
set(LABELMEX_OCTAVE_DIR ${CMAKE_BINARY_DIR}/octave)
# What a plug-in exports: an ELF version script, or a Windows module
# definition file (as MATLAB's own mex uses there).
if(WIN32)
  set(LABELMEX_EXPORTS_FILE ${LABELMEX_COMMON_DIR}/mexfunction.def)
  set(LABELMEX_PLUGIN_SUFFIX .mexw64)
else()
  set(LABELMEX_EXPORTS_FILE ${LABELMEX_COMMON_DIR}/mexfunction.map)
  set(LABELMEX_PLUGIN_SUFFIX .so)
endif()

# Position-independent, as it ends up inside the plug-in modules.
add_library(plugin_common STATIC ${LABELMEX_COMMON_SOURCES})
set_target_properties(plugin_common PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(plugin_common PUBLIC ${LABELMEX_COMMON_DIR})
target_link_libraries(plugin_common PUBLIC mx mex)
target_compile_options(plugin_common PRIVATE ${LABELMEX_STRICT_WARNINGS})

# A plug-in module of ENTRY and KERNEL_LIBRARY in FOLDER.
function(labelmex_plugin_module target name entry kernel_library folder)
  add_library(${target} MODULE ${entry})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}
    PREFIX ""
    SUFFIX ${LABELMEX_PLUGIN_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY ${folder}
    LINK_DEPENDS ${LABELMEX_EXPORTS_FILE})
  target_link_libraries(${target} PRIVATE ${kernel_library})
  target_compile_options(${target} PRIVATE ${LABELMEX_STRICT_WARNINGS})
  if(WIN32)
    target_sources(${target} PRIVATE ${LABELMEX_EXPORTS_FILE})
  else()
    target_link_options(${target} PRIVATE -Wl,--version-script=${LABELMEX_EXPORTS_FILE} -Wl,--no-undefined)
  endif()
endfunction()

# The plug-ins' conversion of a value to a label (common/label_conversion.h,
# no host in it), for host-side code that must read values as they do.
add_library(label_conversion INTERFACE)
target_include_directories(label_conversion INTERFACE ${LABELMEX_COMMON_DIR})

function(labelmex_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ENTRY;PROCESSOR_CHECK;PORTABLE_CHECK" "KERNELS")
  if(arg_PROCESSOR_CHECK AND NOT arg_PORTABLE_CHECK)
    message(FATAL_ERROR "labelmex_add_plugin(${name}): a PROCESSOR_CHECK needs its PORTABLE_CHECK")
  endif()
  set(entry ${CMAKE_CURRENT_SOURCE_DIR}/${arg_ENTRY})
  list(TRANSFORM arg_KERNELS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set(shipped_kernels ${arg_KERNELS})
  if(arg_PROCESSOR_CHECK)
    list(APPEND shipped_kernels ${CMAKE_CURRENT_SOURCE_DIR}/${arg_PROCESSOR_CHECK})
  endif()
  set(sources ${entry} ${shipped_kernels} ${LABELMEX_COMMON_SOURCES})

  set_property(GLOBAL APPEND PROPERTY LABELMEX_PLUGINS ${name})
  set_property(GLOBAL PROPERTY LABELMEX_PLUGIN_SOURCES_${name} ${sources})

  string(REGEX REPLACE "_mex$" "" base ${name})
  # The kernels are compiled once; the two libraries differ only in the
  # processor check.
  add_library(${base}_kernel_objects OBJECT ${arg_KERNELS})
  set_target_properties(${base}_kernel_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${base}_kernel_objects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${base}_kernel_objects PRIVATE plugin_common)
  target_compile_options(${base}_kernel_objects PRIVATE ${LABELMEX_STRICT_WARNINGS})
  set(checks processor)
  if(arg_PROCESSOR_CHECK AND LABELMEX_PORTABLE_COPY)
    list(APPEND checks portable)
  endif()
  foreach(check ${checks})
    if(check STREQUAL "processor")
      set(library ${base}_kernels)
      set(target ${name})
      set(folder ${CMAKE_BINARY_DIR}/plugins)
      set(check_source ${arg_PROCESSOR_CHECK})
    else()
      set(library ${base}_kernels_portable)
      set(target ${name}_portable)
      set(folder ${CMAKE_BINARY_DIR}/plugins-portable)
      set(check_source ${arg_PORTABLE_CHECK})
    endif()
    add_library(${library} STATIC $<TARGET_OBJECTS:${base}_kernel_objects>)
    if(check_source)
      target_sources(${library} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${check_source})
    endif()
    set_target_properties(${library} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${library} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${library} PUBLIC plugin_common)
    target_compile_options(${library} PRIVATE ${LABELMEX_STRICT_WARNINGS})
    labelmex_plugin_module(${target} ${name} ${entry} ${library} ${folder})
  endforeach()
  if(TARGET ${name}_portable)
    set_property(GLOBAL APPEND PROPERTY LABELMEX_PORTABLE_PLUGINS ${name})
  endif()

  if(LABELMEX_OCTAVE)
    set(output ${LABELMEX_OCTAVE_DIR}/${name}.mex)
    file(GLOB headers ${LABELMEX_COMMON_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${LABELMEX_OCTAVE_DIR}/${name}.obj
      COMMAND ${CMAKE_COMMAND} -E chdir ${LABELMEX_OCTAVE_DIR}/${name}.obj
              ${MKOCTFILE} --mex -I${LABELMEX_COMMON_DIR} -I${CMAKE_CURRENT_SOURCE_DIR}
              -Wl,--version-script=${LABELMEX_COMMON_DIR}/mexfunction.map -o ${output} ${sources}
      DEPENDS ${sources} ${headers} ${LABELMEX_COMMON_DIR}/mexfunction.map
      COMMENT "Building ${name}.mex for GNU Octave"
      VERBATIM)
    add_custom_target(${name}_octave ALL DEPENDS ${output})
  endif()
endfunction()

# labelmex_runs_plugins(TARGET [PATHS] [OCTAVE]), after every
# labelmex_add_plugin:
# TARGET runs the plug-ins, so they are built before it.
# - PATHS: it loads them from the build tree (a test, benchmark or fuzz
#   target), named by the definitions BASE_PLUGIN="path" (BASE upper case:
#   MARKER_FLOOD_PLUGIN, FRAGMENT_MERGE_PLUGIN), and BASE_PORTABLE_PLUGIN,
#   the portable copy, or the plug-in itself where it has no other forms
#   or no copy is built. The command and the Python package find theirs
#   beside themselves instead.
# - OCTAVE: it runs the Octave plug-ins too.
function(labelmex_runs_plugins target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PATHS;OCTAVE" "" "")
  get_property(plugins GLOBAL PROPERTY LABELMEX_PLUGINS)
  foreach(name ${plugins})
    add_dependencies(${target} ${name})
    set(portable ${name})
    if(TARGET ${name}_portable)
      set(portable ${name}_portable)
      add_dependencies(${target} ${portable})
    endif()
    if(arg_PATHS)
      string(REGEX REPLACE "_mex$" "" base ${name})
      string(TOUPPER ${base} base)
      target_compile_definitions(${target} PRIVATE ${base}_PLUGIN="$<TARGET_FILE:${name}>"
                                                   ${base}_PORTABLE_PLUGIN="$<TARGET_FILE:${portable}>")
    endif()
    if(arg_OCTAVE)
      add_dependencies(${target} ${name}_octave)
    endif()
  endforeach()
endfunction()

# labelmex_write_plugin_source_lists(MAKEFILE_OUT LIST_OUT PACKAGE_FILES_OUT),
# after every labelmex_add_plugin:
# - MAKEFILE_OUT: the Makefile that Octave's pkg install runs in the
#   package's src/ folder, where every source lies flat;
# - LIST_OUT: one line per source, "NAME PATH" with PATH relative to the
#   source tree, for checking matlab/build_mex.m;
# - PACKAGE_FILES_OUT: one absolute path a line, every file that src/
#   receives: the plug-ins' sources and the headers beside them. Two of one
#   name are refused here, before anything is packed.
function(labelmex_write_plugin_source_lists makefile_out list_out package_files_out)
  get_property(plugins GLOBAL PROPERTY LABELMEX_PLUGINS)
  set(PLUGIN_TARGETS "")
  set(PLUGIN_RULES "")
  set(lines "")
  set(package_files "")
  set(folders "")
  foreach(name ${plugins})
    get_property(sources GLOBAL PROPERTY LABELMEX_PLUGIN_SOURCES_${name})
    set(flat "")
    foreach(source ${sources})
      get_filename_component(file ${source} NAME)
      get_filename_component(folder ${source} DIRECTORY)
      list(APPEND flat ${file})
      list(APPEND package_files ${source})
      list(APPEND folders ${folder})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
      string(APPEND lines "${name} ${relative}\n")
    endforeach()
    list(JOIN flat " " flat)
    string(APPEND PLUGIN_TARGETS " ${name}.mex")
    string(APPEND PLUGIN_RULES "${name}.mex: ${flat}\n\t$(MKOCTFILE) --mex -o $@ $^\n\n")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder ${folders})
    file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
    list(APPEND package_files ${headers})
  endforeach()
  list(REMOVE_DUPLICATES package_files)
  labelmex_check_flat_names("The Octave package's src/" ${package_files})

  configure_file(${CMAKE_SOURCE_DIR}/matlab/octave_package/Makefile.in ${makefile_out} @ONLY)
  file(WRITE ${list_out} "${lines}")
  list(JOIN package_files "\n" package_files)
  file(CONFIGURE OUTPUT ${package_files_out} CONTENT "${package_files}\n" @ONLY)
endfunction()
