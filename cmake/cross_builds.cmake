# What a cross build needs beyond its toolchain file (cmake/toolchains/):
# a way to run what it builds, for the tests. CTest runs every test program
# through CMAKE_CROSSCOMPILING_EMULATOR, which the ARM64 toolchain sets to
# qemu-aarch64 itself; for Windows it is the Wine runner made here.
if(NOT WIN32)
  return()
endif()

# Programs and the host's libraries side by side in bin/, as a Windows
# program finds its libraries; the plug-ins stay in plugins/ and find the
# host's libraries already loaded.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

find_program(LABELMEX_WINE wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# The compiler's own runtime libraries (libstdc++, libgcc, winpthread),
# found through the search path Wine adds to Windows' own.
set(runtime_folders "")
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${runtime} is")
  endif()
  get_filename_component(folder ${found} DIRECTORY)
  list(APPEND runtime_folders ${folder})
endforeach()
list(REMOVE_DUPLICATES runtime_folders)
list(JOIN runtime_folders ";" LABELMEX_WINE_PATH)
set(LABELMEX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh.in ${CMAKE_BINARY_DIR}/run_under_wine.sh
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/run_under_wine.sh)
