// Host arrays for tests: inline matrices written row by row, as in MATLAB,
// stored column-major like every host array; and comparison of results.
#ifndef LABELMEX_TESTS_HOST_ARRAYS_H
#define LABELMEX_TESTS_HOST_ARRAYS_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embedded_host.h"

namespace test {

using embedded_host::array_ptr;
using rows = std::initializer_list<std::initializer_list<double>>;

// An M x N array of `class_id` holding `values` (row-major as written).
array_ptr matrix(mxClassID class_id, rows values);
// The same from column-major values and explicit dimensions.
array_ptr from_values(mxClassID class_id, int32_t m, int32_t n, const std::vector<double>& values);

// Element k (column-major) of any numeric or logical array, as a double.
double element(const mxArray* a, std::size_t k);
std::vector<double> elements(const mxArray* a);
std::vector<int32_t> int32_elements(const mxArray* a);

// Same class, same size, same elements (NaN matching NaN).
::testing::AssertionResult same_array(const mxArray* actual, const mxArray* expected);

// Deep copy, for checking that a call left its arguments unchanged.
array_ptr copy_of(const mxArray* a);

using embedded_host::class_name;

}  // namespace test

#endif
