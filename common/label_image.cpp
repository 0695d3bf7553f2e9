#include "label_image.h"

#include <cstddef>
#include <cstring>

#include "label_conversion.h"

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

// Every element through the conversion rule (label_conversion.h).
template <typename T>
void convert(const void* source, int32_t count, int32_t* destination)
{
    const T* s = static_cast<const T*>(source);
    for (int32_t i = 0; i < count; ++i) destination[i] = label_of(s[i]);
}

}  // namespace

void convert_label_image(const mxArray* a, int32_t M, int32_t N, int32_t* destination)
{
    // Each case asks for the elements only once the class is known to be
    // one of ours: Octave aborts the whole session when a function handle or
    // a classdef object is asked for its data.
    const int32_t count = M * N;
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: convert<double>(mxGetData(a), count, destination); break;
    case mxSINGLE_CLASS: convert<float>(mxGetData(a), count, destination); break;
    case mxINT8_CLASS: convert<int8_t>(mxGetData(a), count, destination); break;
    case mxUINT8_CLASS: convert<uint8_t>(mxGetData(a), count, destination); break;
    case mxINT16_CLASS: convert<int16_t>(mxGetData(a), count, destination); break;
    case mxUINT16_CLASS: convert<uint16_t>(mxGetData(a), count, destination); break;
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
        // Both convert bit for bit (uint32 keeps its bit pattern): one block
        // copy.
        std::memcpy(destination, mxGetData(a), static_cast<std::size_t>(count) * sizeof(int32_t));
        break;
    default: mexErrMsgTxt("Invalid input image type");
    }
}
