// The host's connected-component labeller, bwlabel(mask, connectivity).
//
// Pieces are numbered in column-major order of their first pixel: the piece
// holding the first true pixel met when walking down column 0, then column
// 1, ... is piece 1, and so on. One pass of union-find, in which every union
// keeps the smaller pixel index as root, makes each root its piece's first
// pixel; a second pass numbers the roots as it meets them.
#include <cmath>
#include <cstdint>
#include <vector>

#include "embedded_host.h"

namespace embedded_host {
namespace {

int32_t find_root(std::vector<int32_t>& parent, int32_t i)
{
    int32_t root = i;
    while (parent[root] != root) root = parent[root];
    while (parent[i] != root) {
        const int32_t next = parent[i];
        parent[i] = root;
        i = next;
    }
    return root;
}

void join(std::vector<int32_t>& parent, int32_t a, int32_t b)
{
    a = find_root(parent, a);
    b = find_root(parent, b);
    if (a < b) {
        parent[b] = a;
    } else if (b < a) {
        parent[a] = b;
    }
}

template <typename T>
void mark_non_zero(const void* data, std::size_t count, std::vector<unsigned char>& fg)
{
    const T* values = static_cast<const T*>(data);
    for (std::size_t i = 0; i < count; ++i) fg[i] = values[i] != 0;
}

// Foreground test for any numeric or logical mask: non-zero is true.
void foreground(const mxArray* mask, std::size_t count, std::vector<unsigned char>& fg)
{
    fg.resize(count);
    const void* data = mxGetData(mask);
    switch (mxGetClassID(mask)) {
    case mxLOGICAL_CLASS: mark_non_zero<mxLogical>(data, count, fg); break;
    case mxDOUBLE_CLASS: mark_non_zero<double>(data, count, fg); break;
    case mxSINGLE_CLASS: mark_non_zero<float>(data, count, fg); break;
    case mxINT8_CLASS:
    case mxUINT8_CLASS: mark_non_zero<uint8_t>(data, count, fg); break;
    case mxINT16_CLASS:
    case mxUINT16_CLASS: mark_non_zero<uint16_t>(data, count, fg); break;
    case mxINT32_CLASS:
    case mxUINT32_CLASS: mark_non_zero<uint32_t>(data, count, fg); break;
    default: mark_non_zero<uint64_t>(data, count, fg); break;
    }
}

bool acceptable_mask(const mxArray* mask)
{
    const mxClassID c = mxGetClassID(mask);
    const bool numeric = c == mxLOGICAL_CLASS || (c >= mxDOUBLE_CLASS && c <= mxUINT64_CLASS);
    if (!numeric || mxIsComplex(mask) || mxIsSparse(mask)) return false;
    const std::size_t count = mxGetM(mask) * mxGetN(mask);
    if (count > static_cast<std::size_t>(INT32_MAX)) return false;
    return count == 0 || mxGetData(mask) != nullptr;
}

}  // namespace

int bwlabel(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[])
{
    if (nrhs < 1 || nrhs > 2 || nlhs > 2 || !acceptable_mask(prhs[0])) return 1;
    int connectivity = 8;
    if (nrhs == 2) {
        const mxArray* rule = prhs[1];
        if (mxGetM(rule) != 1 || mxGetN(rule) != 1 || mxIsComplex(rule) || mxIsSparse(rule) ||
            mxGetData(rule) == nullptr) {
            return 1;
        }
        const double value = mxGetScalar(rule);
        if (value != 4.0 && value != 8.0) return 1;
        connectivity = static_cast<int>(value);
    }

    const auto h = static_cast<int32_t>(mxGetM(prhs[0]));
    const auto w = static_cast<int32_t>(mxGetN(prhs[0]));
    const int32_t count = h * w;
    // Scratch kept per thread from call to call: a plug-in may ask about
    // millions of small masks in one call.
    thread_local std::vector<unsigned char> fg;
    thread_local std::vector<int32_t> parent;
    foreground(prhs[0], static_cast<std::size_t>(count), fg);

    // 1. Union with the neighbours already visited: above, left, and for
    //    8-connectivity the two left diagonals.
    parent.resize(static_cast<std::size_t>(count));
    for (int32_t c = 0; c < w; ++c) {
        for (int32_t r = 0; r < h; ++r) {
            const int32_t i = c * h + r;
            parent[i] = i;
            if (!fg[i]) continue;
            if (r > 0 && fg[i - 1]) join(parent, i, i - 1);
            if (c > 0 && fg[i - h]) join(parent, i, i - h);
            if (connectivity == 8 && c > 0) {
                if (r > 0 && fg[i - h - 1]) join(parent, i, i - h - 1);
                if (r + 1 < h && fg[i - h + 1]) join(parent, i, i - h + 1);
            }
        }
    }

    // 2. Number the roots in the order they are met.
    mxArray* labels = mxCreateDoubleMatrix_700(h, w, mxREAL);
    double* out = mxGetPr(labels);
    if (count > 0 && out == nullptr) {
        mxDestroyArray(labels);
        return 1;
    }
    int32_t pieces = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!fg[i]) continue;
        const int32_t root = find_root(parent, i);
        out[i] = root == i ? ++pieces : out[root];
    }

    plhs[0] = labels;
    if (nlhs >= 2) plhs[1] = mxCreateDoubleScalar(pieces);
    return 0;
}

}  // namespace embedded_host
