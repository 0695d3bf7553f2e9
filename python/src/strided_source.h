// A 2-D numpy array as the extension reads it, element by element: byte
// strides may be negative or zero (broadcast views), and elements need not
// be aligned. Shared by the copy into host arrays and the value checks.
#ifndef LABELMEX_PYTHON_STRIDED_SOURCE_H
#define LABELMEX_PYTHON_STRIDED_SOURCE_H

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace labelmex_python {

struct strided_source {
    const char* data;
    pybind11::ssize_t row_stride;
    pybind11::ssize_t column_stride;
    std::size_t m;
    std::size_t n;
};

template <typename T>
T element(const strided_source& s, std::size_t r, std::size_t c)
{
    T v;
    std::memcpy(&v,
                s.data + static_cast<pybind11::ssize_t>(r) * s.row_stride +
                    static_cast<pybind11::ssize_t>(c) * s.column_stride,
                sizeof v);
    return v;
}

// Visits every element, (r, c) with its column-major index, in tiles: the
// destination is written column by column while a C-ordered source is still
// read a cache line at a time.
template <typename Visit>
void for_each_tile(const strided_source& s, Visit visit)
{
    constexpr std::size_t tile = 64;
    for (std::size_t c0 = 0; c0 < s.n; c0 += tile) {
        const std::size_t c1 = std::min(s.n, c0 + tile);
        for (std::size_t r0 = 0; r0 < s.m; r0 += tile) {
            const std::size_t r1 = std::min(s.m, r0 + tile);
            for (std::size_t c = c0; c < c1; ++c) {
                for (std::size_t r = r0; r < r1; ++r) visit(r, c, c * s.m + r);
            }
        }
    }
}

// The 2-D array `a` (the caller checks the dimensions).
inline strided_source source_of(const pybind11::array& a)
{
    return strided_source{static_cast<const char*>(a.data()), a.strides(0), a.strides(1),
                          static_cast<std::size_t>(a.shape(0)), static_cast<std::size_t>(a.shape(1))};
}

}  // namespace labelmex_python

#endif
