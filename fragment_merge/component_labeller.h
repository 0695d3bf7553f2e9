#ifndef LABELMEX_FRAGMENT_MERGE_COMPONENT_LABELLER_H
#define LABELMEX_FRAGMENT_MERGE_COMPONENT_LABELLER_H

#include <cstdint>

#include "host_api.h"

// What the host's labeller said of one piece mask. The caller destroys both
// arrays with mxDestroyArray.
struct labelled_pieces {
    mxArray* components_array;  // h x w doubles
    mxArray* count_array;       // the number of pieces
    const double* components;   // 0 outside the mask, else the piece number 1..piece_count
    int32_t piece_count;
};

// Asks the host function "bwlabel" for the 4-connected pieces of
// `piece_mask` (h x w logical) with `neighbour_rule` (a double 4).
//
// The function is found by name on the host's path, so what answers may not
// be the labeller we expect. Its answer is used to index arrays, so it is
// checked first: a real double h x w components array, a real double scalar
// piece count, whole, from 0 to h*w, and whole component numbers from 0 to
// the piece count, non-zero exactly on the mask's true pixels.
// Ends the call when the call fails or the answer is not of that form.
labelled_pieces component_labeller(mxArray* piece_mask, mxArray* neighbour_rule, int32_t h, int32_t w);

#endif
