// The embedded host's array: what mxArray handles point at.
#ifndef LABELMEX_HOST_ARRAY_STORAGE_H
#define LABELMEX_HOST_ARRAY_STORAGE_H

#include <cstddef>

#include "mex.h"

struct mxArray_tag {
    mxClassID class_id;
    std::size_t m;
    std::size_t n;
    bool complex;
    bool sparse;
    void* real;   // m*n elements, column-major; null when empty or shape-only
    void* imag;   // same, for complex arrays
};

#endif
