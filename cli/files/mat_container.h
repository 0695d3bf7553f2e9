// The level-5 container of a MATLAB .mat file (-v6 and -v7, as MATLAB and
// Octave write them), checked before libmatio reads any of it. matio
// trusts the sizes a file declares: it allocates what the dimensions and
// every tag ask for (a name's length, a char array's data, a cell entry's
// header on the way to a later variable) and reads a truncated or cut-off
// variable as zeros. The scan here walks the file's top-level elements and
// every sub-element of each variable, at every depth of cells and structs
// (inflating compressed ones in bounded steps, never keeping more than a
// small buffer): each lies wholly in the element that holds it, the
// outermost in the file, and each numeric array holds as many bytes as its
// dimensions say. It returns every variable's name, class and dimensions
// with its byte range. matio then reads only variables that passed.
#ifndef LABELMEX_CLI_MAT_CONTAINER_H
#define LABELMEX_CLI_MAT_CONTAINER_H

#include <cstdint>
#include <string>
#include <vector>

namespace labelmex::files {

struct mat_variable {
    std::string name;
    int class_code = 0;  // MATLAB's: 1 cell, 2 struct, 4 char, 5 sparse, 6 double, ... 15 uint64
    bool is_complex = false;
    bool is_logical = false;
    std::vector<uint64_t> dims;
    uint64_t offset = 0;  // the whole top-level element: tag, body and padding
    uint64_t length = 0;
    bool compressed = false;
};

struct mat_container {
    bool little_endian = true;
    std::vector<mat_variable> variables;
    // MATLAB keeps the data of objects and function handles in one unnamed
    // element that the file's header points at; it is not a variable.
    bool has_subsystem = false;
};

// Throws file_error naming `file` when the file is not a level-5 .mat file
// (with a hint for Octave's text format, HDF5 files and level 4), or when
// any element is truncated or damaged.
mat_container scan_mat_container(const std::string& file);

// "a, b, c"
std::string variable_names(const mat_container& c);

}  // namespace labelmex::files

#endif
