# cmake -DSOURCE_DIR=... -DWORK=... -DVERSION=... -P plugins_alone.cmake
#
# The plugins preset, configured and built from scratch in WORK with what a
# machine of an Octave user may lack hidden: every package the command, the
# tests, the benchmarks and the Python package would ask CMake for is
# disabled, and pkg-config finds nothing. The configure's trace must show
# no search for any of them (a quiet probe would pass the disabling
# unseen); the plug-ins for both hosts, their help files and the Octave
# package must come out, and the command must not; installed, the plug-ins
# must land where the command looks for them.
set(hidden CLI11 GTest benchmark pybind11 Python3 Python PythonInterp ZLIB PkgConfig TIFF PNG matio nlohmann_json)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(disabled "")
foreach(name ${hidden})
  list(APPEND disabled -DCMAKE_DISABLE_FIND_PACKAGE_${name}=ON)
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} ${WORK}/no-pkg-config)
unset(ENV{PKG_CONFIG_PATH})

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status
                  OUTPUT_FILE ${WORK}/${what}.log ERROR_FILE ${WORK}/${what}.log)
  if(NOT status EQUAL 0)
    file(READ ${WORK}/${what}.log log)
    message(FATAL_ERROR "${log}\nthe plugins preset fails to ${what} without the others' dependencies "
                        "(status ${status}, log in ${WORK}/${what}.log)")
  endif()
endfunction()

# For /usr, as a distribution's packager configures (GNUInstallDirs then
# picks lib/x86_64-linux-gnu on Debian for the system's libraries).
run(configure ${CMAKE_COMMAND} --preset plugins -B ${WORK}/build ${disabled} -DCMAKE_INSTALL_PREFIX=/usr
    --trace-expand --trace-redirect=${WORK}/trace.txt)

# Searches made by our own files (CMake's modules search on their behalf).
file(TO_CMAKE_PATH ${SOURCE_DIR} source)
string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" source "${source}")
file(STRINGS ${WORK}/trace.txt searches REGEX "^${source}/[^(]*\\([0-9]+\\): +(find_package|pkg_check_modules|pkg_search_module)\\(")
foreach(line ${searches})
  foreach(name ${hidden})
    if(line MATCHES "find_package\\(${name}[ )]")
      message(FATAL_ERROR "the plugins preset asks for ${name}:\n${line}")
    endif()
  endforeach()
  if(line MATCHES "pkg_(check_modules|search_module)\\(")
    message(FATAL_ERROR "the plugins preset asks pkg-config:\n${line}")
  endif()
endforeach()

run(build ${CMAKE_COMMAND} --build ${WORK}/build --parallel 4)

set(missing "")
foreach(file plugins/marker_flood_mex.so plugins/fragment_merge_mex.so
             octave/marker_flood_mex.mex octave/fragment_merge_mex.mex
             octave/marker_flood_mex.m octave/fragment_merge_mex.m octave/fragment_merge.m octave/marker_flood.m
             octave/labelmex.m octave/private/checked_labels.m
             labelmex-${VERSION}.tar.gz)
  if(NOT EXISTS ${WORK}/build/${file})
    string(APPEND missing " ${file}")
  endif()
endforeach()
if(NOT missing STREQUAL "")
  message(FATAL_ERROR "the plugins preset did not build:${missing}")
endif()
if(EXISTS ${WORK}/build/bin/labelmex)
  message(FATAL_ERROR "the plugins preset built the command")
endif()

# Installed into a staging folder, as a package is made: the plug-ins land
# in lib/labelmex/plugins, where the command looks for them.
set(ENV{DESTDIR} ${WORK}/staged)
run(install ${CMAKE_COMMAND} --install ${WORK}/build)
foreach(plugin marker_flood_mex fragment_merge_mex)
  if(NOT EXISTS ${WORK}/staged/usr/lib/labelmex/plugins/${plugin}.so)
    file(GLOB_RECURSE found RELATIVE ${WORK}/staged ${WORK}/staged/*/${plugin}.so)
    message(FATAL_ERROR "installed for /usr, ${plugin}.so lands in ${found}, not usr/lib/labelmex/plugins")
  endif()
endforeach()
message(STATUS "plugins preset: configured, built and installed without the others' dependencies")
