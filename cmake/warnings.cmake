# Warnings, for every compiler we build with (GCC, clang, MinGW-w64's GCC):
# -Wall -Wextra -Wconversion everywhere. clang's -Wconversion also warns of
# every signed-to-unsigned conversion, which GCC's leaves to
# -Wsign-conversion: those are kept for the plug-ins' and the host's code,
# where a size, an index or a label crosses between int32 and size_t
# (LABELMEX_STRICT_WARNINGS, added per target), and left out elsewhere, where
# they are the test and command code's int indices into std::vector, a few
# hundred of them.
add_compile_options(-Wall -Wextra -Wconversion)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wno-sign-conversion)
endif()
set(LABELMEX_STRICT_WARNINGS -Wsign-conversion)
if(LABELMEX_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
