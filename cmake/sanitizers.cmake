# AddressSanitizer and UndefinedBehaviorSanitizer on every target (clang):
# any invalid access, leak or undefined operation ends the process with a
# report. The plug-ins are modules linked with --no-undefined, so the
# sanitizer runtime is the shared one, found through the run path.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "LABELMEX_SANITIZE needs clang (CMAKE_CXX_COMPILER=clang++)")
endif()
set(LABELMEX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -shared-libasan)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(asan_runtime_dir ${asan_runtime} DIRECTORY)
add_compile_options(${LABELMEX_SANITIZER_FLAGS})
add_link_options(${LABELMEX_SANITIZER_FLAGS} -Wl,-rpath,${asan_runtime_dir})
