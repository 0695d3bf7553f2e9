#include "label_image.h"

#include <cstddef>
#include <cstring>

void check_label_argument(const mxArray* a)
{
    if (mxIsComplex(a) || mxIsEmpty(a) || mxIsSparse(a)) {
        mexErrMsgTxt("Invalid input argument:\n  marker_matrix: must be real, non-empty, non-sparse matrix.\n)");
    }
    if (!is_two_dimensional(a)) mexErrMsgTxt("Invalid input argument: the image has more than two dimensions.");
}

bool is_two_dimensional(const mxArray* a)
{
    // mwSize is signed on Octave, int on MATLAB's 32-bit dimension build and
    // size_t here: the loop only compares it with itself and with 1.
    const mwSize count = mxGetNumberOfDimensions(a);
    const mwSize* dims = mxGetDimensions(a);
    for (mwSize k = 2; k < count; ++k) {
        if (dims[k] != 1) return false;
    }
    return true;
}

void label_image_size(const mxArray* a, int32_t* M, int32_t* N)
{
    const std::size_t rows = mxGetM(a);
    const std::size_t cols = mxGetN(a);
    // Rows and columns are tested apart first so that their product cannot
    // overflow.
    if (rows > INT32_MAX || cols > INT32_MAX ||
        static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) > INT32_MAX) {
        mexErrMsgTxt("Input matrix too large: at most 2147483647 elements.");
    }
    *M = static_cast<int32_t>(rows);
    *N = static_cast<int32_t>(cols);
    // Unreachable through the plug-ins, whose argument check refuses empty
    // arrays first; kept because the kernels rely on M, N >= 1.
    if (*N < 1 || *M < 1) mexErrMsgTxt("Empty input matrix.");
}

namespace {

template <typename T>
void widen(const void* source, int32_t count, int32_t* destination)
{
    const T* s = static_cast<const T*>(source);
    for (int32_t i = 0; i < count; ++i) destination[i] = static_cast<int32_t>(s[i]);
}

// Truncation toward zero; NaN, infinities and values whose truncation leaves
// the int32 range become INT32_MIN. The range test is written so that NaN
// fails it, and the cast only ever sees values it can represent.
template <typename T>
void truncate(const void* source, int32_t count, int32_t* destination)
{
    const T* s = static_cast<const T*>(source);
    for (int32_t i = 0; i < count; ++i) {
        const double v = static_cast<double>(s[i]);
        destination[i] = (v > -2147483649.0 && v < 2147483648.0) ? static_cast<int32_t>(v) : INT32_MIN;
    }
}

}  // namespace

void convert_label_image(const mxArray* a, int32_t M, int32_t N, int32_t* destination)
{
    // Each case asks for the elements only once the class is known to be
    // one of ours: Octave aborts the whole session when a function handle or
    // a classdef object is asked for its data.
    const int32_t count = M * N;
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: truncate<double>(mxGetData(a), count, destination); break;
    case mxSINGLE_CLASS: truncate<float>(mxGetData(a), count, destination); break;
    case mxINT8_CLASS: widen<int8_t>(mxGetData(a), count, destination); break;
    case mxUINT8_CLASS: widen<uint8_t>(mxGetData(a), count, destination); break;
    case mxINT16_CLASS: widen<int16_t>(mxGetData(a), count, destination); break;
    case mxUINT16_CLASS: widen<uint16_t>(mxGetData(a), count, destination); break;
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
        // uint32 keeps its bit pattern: 2^31 and above wrap to v - 2^32.
        std::memcpy(destination, mxGetData(a), static_cast<std::size_t>(count) * sizeof(int32_t));
        break;
    default: mexErrMsgTxt("Invalid input image type");
    }
}
