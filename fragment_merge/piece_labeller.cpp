#include "piece_labeller.h"

#include <cstddef>
#include <cstring>

#include "cache_hints.h"

namespace {

const char* const labeller_failed = "Error occurred in Matlab bwlabel.\n";

// How far ahead the piece mask asks for window columns, and the label
// values in a cache line of 64 bytes.
const int32_t columns_ahead = 4;
const int32_t line_pixels = 16;

// NaN fails the range test; within the range the int32 cast is defined.
bool whole_in_range(double v, double top) { return v >= 0.0 && v <= top && static_cast<int32_t>(v) == v; }

// The same test without a branch or a cast, for a sweep over a window whose
// numbers a branch would mispredict: from 0 to 2^31 - 1, adding and taking
// away 2^52 leaves exactly the whole numbers unchanged; NaN fails every
// comparison.
inline bool whole_in_range_nobranch(double v, double top)
{
    const double big = 4503599627370496.0;  // 2^52
    return (v >= 0.0) & (v <= top) & ((v + big) - big == v);
}

bool is_real_double(const mxArray* a)
{
    return a != nullptr && mxGetClassID(a) == mxDOUBLE_CLASS && !mxIsComplex(a) && !mxIsSparse(a) &&
           mxGetData(a) != nullptr;
}

// Pieces are rewritten wherever the answer puts them, so an answer that
// strays from the mask would erase other labels' pixels, and one that leaves
// mask pixels out would miss pieces.
labelled_pieces checked_answer(const mxArray* components, const mxArray* count, const mxLogical* mask, int32_t h,
                               int32_t w)
{
    if (!is_real_double(components) || mxGetM(components) != static_cast<std::size_t>(h) ||
        mxGetN(components) != static_cast<std::size_t>(w) || !is_real_double(count) || mxGetM(count) != 1 ||
        mxGetN(count) != 1) {
        mexErrMsgTxt(labeller_failed);
    }
    const double pieces = mxGetScalar(count);
    const int32_t size = h * w;
    if (!whole_in_range(pieces, size)) mexErrMsgTxt(labeller_failed);
    const auto* numbers = static_cast<const double*>(mxGetData(components));
    bool sound = true;
    if (pieces == 1.0) {
        // A whole label, the common case: 1 on the mask, 0 (or -0)
        // elsewhere. Tested on the numbers' bit patterns, which keeps the
        // sweep free of floating-point compares and flags.
        const uint64_t one = 0x3FF0000000000000u;  // 1.0
        const uint64_t sign = 0x8000000000000000u;
        uint64_t wrong = 0;
        for (int32_t j = 0; j < size; ++j) {
            uint64_t bits;
            std::memcpy(&bits, numbers + j, sizeof bits);
            const uint64_t on = 0 - static_cast<uint64_t>(mask[j] != 0);
            wrong |= (bits ^ (one & on)) & (on | ~sign);
        }
        sound = wrong == 0;
    } else {
        for (int32_t j = 0; j < size; ++j) {
            sound &= whole_in_range_nobranch(numbers[j], pieces) & ((numbers[j] != 0.0) == (mask[j] != 0));
        }
    }
    if (!sound) mexErrMsgTxt(labeller_failed);
    return {numbers, static_cast<int32_t>(pieces)};
}

}  // namespace

void piece_labeller_open(piece_labeller* labeller)
{
    labeller->neighbour_rule = mxCreateDoubleScalar(4);
    labeller->piece_mask = nullptr;
    labeller->components = nullptr;
    labeller->count = nullptr;
}

labelled_pieces piece_labeller_label(piece_labeller* labeller, const int32_t* image, int32_t M, int32_t L,
                                     const label_window& win)
{
    // Every element is stored, false ones too (the array starts false), so
    // that the loop has no branch on the label's ragged outline.
    labeller->piece_mask = mxCreateLogicalMatrix_700(win.h, win.w);
    mxLogical* mask = mxGetLogicals(labeller->piece_mask);
    if (mask == nullptr) mexErrMsgTxt("Error: Out of heap space.\n");
    for (int32_t jc = 0; jc < win.w; ++jc) {
        const int32_t* column = image + static_cast<std::ptrdiff_t>(win.c0 + jc) * M + win.r0;
        mxLogical* mask_column = mask + static_cast<std::ptrdiff_t>(jc) * win.h;
        // Each column of the window lies M pixels from the last, where no
        // hardware prefetcher looks: a few columns ahead are asked for.
        if (jc + columns_ahead < win.w) {
            const int32_t* later = column + static_cast<std::ptrdiff_t>(columns_ahead) * M;
            for (int32_t jr = 0; jr < win.h; jr += line_pixels) prefetch(later + jr);
            prefetch(later + win.h - 1);
        }
        int32_t jr = 0;
        for (; jr + 8 <= win.h; jr += 8) {
            bool eight[8];
            for (int32_t k = 0; k < 8; ++k) eight[k] = column[jr + k] == L;
            std::memcpy(mask_column + jr, eight, 8);
        }
        for (; jr < win.h; ++jr) mask_column[jr] = column[jr] == L;
    }

    // Results still held when the call ends here are reclaimed by the host.
    mxArray* results[2] = {nullptr, nullptr};
    mxArray* args[2] = {labeller->piece_mask, labeller->neighbour_rule};
    if (mexCallMATLABWithObject(2, results, 2, args, "bwlabel") != 0) mexErrMsgTxt(labeller_failed);
    labeller->components = results[0];
    labeller->count = results[1];
    return checked_answer(results[0], results[1], mask, win.h, win.w);
}

void piece_labeller_release(piece_labeller* labeller)
{
    mxDestroyArray(labeller->piece_mask);
    mxDestroyArray(labeller->components);
    mxDestroyArray(labeller->count);
    labeller->piece_mask = nullptr;
    labeller->components = nullptr;
    labeller->count = nullptr;
}

void piece_labeller_close(piece_labeller* labeller)
{
    mxDestroyArray(labeller->neighbour_rule);
    labeller->neighbour_rule = nullptr;
}
