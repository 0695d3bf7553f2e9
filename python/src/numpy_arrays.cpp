/*
 * Copies 2-D numpy arrays into new column-major host arrays and hands host arrays back to numpy
 * without a copy. On the way in, the dtype decides the host class, foreign byte order is converted
 * first, and the pixels are then either copied bit for bit or, for 64-bit integers, narrowed to
 * int32 or refused. On the way out, a capsule takes over the host array and frees it when numpy
 * lets go.
 */
#include "numpy_arrays.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "int32_narrowing.h"
#include "strided_source.h"

namespace py = pybind11;

namespace labelmex_python {
namespace {

namespace int32_narrowing = labelmex::jobs::int32_narrowing;

// T stands for an element width, not its meaning: float32 travels as uint32_t, so its bits arrive
// unchanged. A Fortran-contiguous source already has the host's layout, so one memcpy does.
template <typename T>
void copy_same_class(const strided_source& s, bool fortran_contiguous, void* destination)
{
    if (fortran_contiguous) {
        std::memcpy(destination, s.data, s.m * s.n * sizeof(T));
        return;
    }
    T* out = static_cast<T*>(destination);
    for_each_tile(s, [&](std::size_t r, std::size_t c, std::size_t i) { out[i] = element<T>(s, r, c); });
}

// int64 or uint64 into int32; false when some value does not fit (the
// destination then holds truncated values and is discarded).
template <typename T>
bool narrow_to_int32(const strided_source& s, int32_t* out)
{
    bool all_fit = true;
    for_each_tile(s, [&](std::size_t r, std::size_t c, std::size_t i) {
        const T v = element<T>(s, r, c);
        // The test must look at v before the cast: 2^32 + 5 truncates to 5, which looks like an
        // ordinary label afterwards.
        all_fit &= int32_narrowing::fits(v);
        out[i] = static_cast<int32_t>(v);
    });
    return all_fit;
}

// The refusal of values that do not fit, as the labelmex command words it
// for files, but with numpy's positions: the first such value in row-major
// order, its row and column counted from 0.
template <typename T>
std::string misfit_refusal(const strided_source& s, const std::string& name)
{
    std::size_t bad = 0;
    T first = 0;
    std::string where;
    // Walking row by row makes the first misfit met the one to report. The walk goes on to the end
    // because the message also needs the total.
    for (std::size_t r = 0; r < s.m; ++r) {
        for (std::size_t c = 0; c < s.n; ++c) {
            const T v = element<T>(s, r, c);
            if (int32_narrowing::fits(v)) continue;
            if (bad++ == 0) {
                first = v;
                where = "row " + std::to_string(r) + ", column " + std::to_string(c) + " (0-based)";
            }
        }
    }
    return name + ": " + int32_narrowing::refusal(first, where, bad);
}

template <typename T>
void narrow_or_refuse(const strided_source& s, const std::string& name, mxArray* destination)
{
    bool all_fit = false;
    {
        py::gil_scoped_release unlocked;
        all_fit = narrow_to_int32<T>(s, static_cast<int32_t*>(mxGetData(destination)));
    }
    if (!all_fit) throw py::value_error(misfit_refusal<T>(s, name));
}

// The host class of a dtype (kind and item size); mxUNKNOWN_CLASS for the
// dtypes that have none. int64 and uint64 map to int32, narrowed.
mxClassID host_class(char kind, py::ssize_t size)
{
    switch (kind) {
    case 'b': return size == 1 ? mxLOGICAL_CLASS : mxUNKNOWN_CLASS;
    case 'f': return size == 8 ? mxDOUBLE_CLASS : size == 4 ? mxSINGLE_CLASS : mxUNKNOWN_CLASS;
    case 'i': return size == 1 ? mxINT8_CLASS : size == 2 ? mxINT16_CLASS : size == 4 || size == 8 ? mxINT32_CLASS : mxUNKNOWN_CLASS;
    case 'u': return size == 1 ? mxUINT8_CLASS : size == 2 ? mxUINT16_CLASS : size == 4 ? mxUINT32_CLASS : size == 8 ? mxINT32_CLASS : mxUNKNOWN_CLASS;
    default: return mxUNKNOWN_CLASS;
    }
}

}  // namespace

embedded_host::array_ptr to_host_array(const py::array& a, const std::string& name)
{
    if (a.ndim() != 2) {
        throw py::value_error(name + " must be a 2-D array, not " + std::to_string(a.ndim()) + "-D");
    }
    const py::dtype type = a.dtype();
    const mxClassID id = host_class(type.kind(), type.itemsize());
    if (id == mxUNKNOWN_CLASS) {
        throw py::type_error(name + ": dtype " + type.attr("name").cast<std::string>() +
                             " is not supported; use float64, float32, int8 to uint32, int64 or uint64 "
                             "with values that fit int32, or bool");
    }
    // Kind and item size are the same for either byte order, so the class above is right but the
    // bytes would be misread. The converted copy is native, so the recursion goes one level deep.
    if (!type.attr("isnative").cast<bool>()) {
        return to_host_array(a.attr("astype")(type.attr("newbyteorder")("=")), name);
    }

    const strided_source s = source_of(a);
    embedded_host::array_ptr host = embedded_host::create_array(id, s.m, s.n);
    if (s.m == 0 || s.n == 0) return host;

    const bool narrowed = type.itemsize() == 8 && type.kind() != 'f';
    if (narrowed) {
        if (type.kind() == 'i') {
            narrow_or_refuse<int64_t>(s, name, host.get());
        } else {
            narrow_or_refuse<uint64_t>(s, name, host.get());
        }
        return host;
    }
    const bool fortran = (a.flags() & py::array::f_style) != 0;
    void* out = mxGetData(host.get());
    // Declared last, this is destroyed first, so the GIL is held again when type drops its Python
    // reference.
    py::gil_scoped_release unlocked;
    switch (embedded_host::element_size(id)) {
    case 1: copy_same_class<uint8_t>(s, fortran, out); break;
    case 2: copy_same_class<uint16_t>(s, fortran, out); break;
    case 4: copy_same_class<uint32_t>(s, fortran, out); break;
    default: copy_same_class<uint64_t>(s, fortran, out); break;
    }
    return host;
}

py::array from_host_array(embedded_host::array_ptr a)
{
    const mxClassID id = mxGetClassID(a.get());
    py::dtype type;
    if (id == mxINT32_CLASS) {
        type = py::dtype::of<int32_t>();
    } else if (id == mxDOUBLE_CLASS) {
        type = py::dtype::of<double>();
    } else {
        throw std::logic_error(std::string("a plug-in returned a ") + embedded_host::class_name(id) + " array");
    }
    const auto m = static_cast<py::ssize_t>(mxGetM(a.get()));
    const auto n = static_cast<py::ssize_t>(mxGetN(a.get()));
    const py::ssize_t size = type.itemsize();
    void* data = mxGetData(a.get());
    // The capsule is made before a lets go: if making it throws, a still frees the array.
    // Releasing first would leak it.
    py::capsule owner(a.get(), [](void* p) { mxDestroyArray(static_cast<mxArray*>(p)); });
    static_cast<void>(a.release());  // the capsule owns it from here on
    // Passing owner as the base makes numpy use data in place and keep the capsule alive. The
    // strides are column-major: for 3 x 2 doubles they are 8 and 24 bytes, so (1, 1) lies at byte
    // 32, element 4.
    return py::array(type, {m, n}, {size, size * m}, data, owner);
}

}  // namespace labelmex_python
