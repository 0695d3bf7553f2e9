// numpy arrays in and out of the embedded host.
//
// Host arrays are column-major: element (r, c) of an M x N array lies at
// c*M + r. An argument is copied once into a new host array, whatever the
// layout of the numpy array (C order, Fortran order, any strided view); a
// result is handed to numpy without a copy, as a Fortran-ordered array that
// owns the host array. Either way row r, column c is the caller's row r,
// column c.
#ifndef LABELMEX_PYTHON_NUMPY_ARRAYS_H
#define LABELMEX_PYTHON_NUMPY_ARRAYS_H

#include <pybind11/numpy.h>

#include <string>

#include "embedded_host.h"

namespace labelmex_python {

// A 2-D array as the host class its dtype maps to: float64 double,
// float32 single, int8 ... uint32 the same class, bool logical. int64 and
// uint64 become int32 when every value fits; otherwise ValueError names the
// first value that does not (in row-major order) with its row and column.
// Other dtypes raise TypeError, other dimensions ValueError; `name` is the
// argument's name in those messages. The array is only read. The copy runs
// without the GIL.
embedded_host::array_ptr to_host_array(const pybind11::array& a, const std::string& name);

// An int32 or double host array (a plug-in's result) as an M x N
// Fortran-ordered numpy array over the same storage; the numpy array owns it
// from here on.
pybind11::array from_host_array(embedded_host::array_ptr a);

}  // namespace labelmex_python

#endif
