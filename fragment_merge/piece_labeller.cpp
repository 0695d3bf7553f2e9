#include "piece_labeller.h"

#include <cstddef>

namespace {

const char* const labeller_failed = "Error occurred in Matlab bwlabel.\n";

// NaN fails the range test; within the range the int32 cast is defined.
bool whole_in_range(double v, double top) { return v >= 0.0 && v <= top && static_cast<int32_t>(v) == v; }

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
    for (int32_t j = 0; j < size; ++j) {
        if (!whole_in_range(numbers[j], pieces) || (numbers[j] != 0.0) != (mask[j] != 0)) {
            mexErrMsgTxt(labeller_failed);
        }
    }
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
    // The mask array is created zero-filled; only the label's pixels are set.
    labeller->piece_mask = mxCreateLogicalMatrix_700(win.h, win.w);
    mxLogical* mask = mxGetLogicals(labeller->piece_mask);
    if (mask == nullptr) mexErrMsgTxt("Error: Out of heap space.\n");
    for (int32_t jc = 0; jc < win.w; ++jc) {
        const int32_t* column = image + static_cast<std::ptrdiff_t>(win.c0 + jc) * M + win.r0;
        mxLogical* mask_column = mask + static_cast<std::ptrdiff_t>(jc) * win.h;
        for (int32_t jr = 0; jr < win.h; ++jr) {
            if (column[jr] == L) mask_column[jr] = true;
        }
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
