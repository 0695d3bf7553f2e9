// The embedded host's array: what mxArray handles point at.
#ifndef LABELMEX_HOST_ARRAY_STORAGE_H
#define LABELMEX_HOST_ARRAY_STORAGE_H

#include <cstddef>

#include "mex.h"

// Arrays of up to 32 dimensions: m is the first, n the product of the
// others, as the host's 2-D queries see them.
constexpr std::size_t max_dimensions = 32;

struct mxArray_tag {
    mxClassID class_id;
    std::size_t m;
    std::size_t n;
    std::size_t ndim;                   // at least 2
    std::size_t dims[max_dimensions];   // as created, trailing 1s included
    bool complex;
    bool sparse;
    void* real;   // m*n elements, column-major; null when empty or shape-only
    void* imag;   // same, for complex arrays
    bool small;   // one block with its elements (mx_array.cpp), `real` inside it
};

#endif
