# Turns files into a C++ source that holds their bytes, so that a program
# carries them inside itself and never looks for them on disk.
#
#   cmake -DOUTPUT=out.cpp -DHEADER=name.h -DNAMESPACE=ns -P embed_files.cmake -- FILE...
#
# OUTPUT defines `std::vector<embedded_file> NAMESPACE::files()` (declared in
# HEADER), one entry per file in the order given, named by the file's name
# without its folder. The bytes are written as numbers, so a file may hold
# anything, and no compiler's limit on string literals applies.
foreach(variable OUTPUT HEADER NAMESPACE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "embed_files.cmake needs -D${variable}=...")
  endif()
endforeach()
set(FILES "")
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND FILES "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()
if(NOT FILES)
  message(FATAL_ERROR "embed_files.cmake: no files named after --")
endif()

set(arrays "")
set(entries "")
set(k 0)
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes a line; the trailing 0 keeps an empty file's array legal
  # and is not counted in its size.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)  # CMake's expressions have no {16}
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "// ${name}\nconst unsigned char file_${k}[] = {\n    ${bytes}0};\n\n")
  string(APPEND entries "        {\"${name}\", std::string_view(reinterpret_cast<const char*>(file_${k}), ${size})},\n")
  math(EXPR k "${k} + 1")
endforeach()

file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT [=[
// Made by cmake/embed_files.cmake from the files it names below: edit those,
// not this.
#include "@HEADER@"

namespace @NAMESPACE@ {
namespace {

@arrays@}  // namespace

std::vector<embedded_file> files()
{
    return {
@entries@    };
}

}  // namespace @NAMESPACE@
]=])
