#include "component_labeller.h"

#include <cstddef>

namespace {

const char* const labeller_failed = "Error occurred in Matlab bwlabel.\n";

// NaN fails the range test; within the range the int32 cast is defined.
bool whole_in_range(double v, double top) { return v >= 0.0 && v <= top && static_cast<int32_t>(v) == v; }

}  // namespace

labelled_pieces component_labeller(mxArray* piece_mask, mxArray* neighbour_rule, int32_t h, int32_t w)
{
    mxArray* results[2] = {nullptr, nullptr};
    mxArray* args[2] = {piece_mask, neighbour_rule};
    if (mexCallMATLABWithObject(2, results, 2, args, "bwlabel") != 0) mexErrMsgTxt(labeller_failed);

    // Results still held when the call ends here are reclaimed by the host.
    const mxArray* components = results[0];
    const mxArray* count = results[1];
    if (components == nullptr || count == nullptr || mxGetClassID(components) != mxDOUBLE_CLASS ||
        mxIsComplex(components) || mxIsSparse(components) || mxGetM(components) != static_cast<std::size_t>(h) ||
        mxGetN(components) != static_cast<std::size_t>(w) || mxGetData(components) == nullptr ||
        mxGetClassID(count) != mxDOUBLE_CLASS || mxGetM(count) != 1 || mxGetN(count) != 1 ||
        mxIsSparse(count) || mxIsComplex(count) || mxGetData(count) == nullptr) {
        mexErrMsgTxt(labeller_failed);
    }
    const double pieces = mxGetScalar(count);
    const int32_t size = h * w;
    if (!whole_in_range(pieces, size)) mexErrMsgTxt(labeller_failed);
    // Pieces are rewritten wherever the answer puts them, so an answer that
    // strays from the mask would erase other labels' pixels, and one that
    // leaves mask pixels out would keep pieces apart that it never named.
    const auto* numbers = static_cast<const double*>(mxGetData(components));
    const mxLogical* mask = mxGetLogicals(piece_mask);
    for (int32_t j = 0; j < size; ++j) {
        if (!whole_in_range(numbers[j], pieces) || (numbers[j] != 0.0) != (mask[j] != 0)) {
            mexErrMsgTxt(labeller_failed);
        }
    }
    return {results[0], results[1], numbers, static_cast<int32_t>(pieces)};
}
