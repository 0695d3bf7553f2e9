#ifndef LABELMEX_FRAGMENT_MERGE_PIECE_LABELLER_H
#define LABELMEX_FRAGMENT_MERGE_PIECE_LABELLER_H

#include <cstdint>

#include "host_api.h"
#include "label_window.h"

// The host's connected-component labeller "bwlabel", asked about one label
// at a time. The only part of the repair that holds host arrays; the caller
// keeps the struct and never looks inside.
struct piece_labeller {
    mxArray* neighbour_rule;  // the double 4, from open to close
    mxArray* piece_mask;      // the current label's arrays, from label to release
    mxArray* components;
    mxArray* count;
};

// What the labeller said of one label's window.
struct labelled_pieces {
    const double* components;  // h x w: 0 off the label, else its piece number, 1..piece_count
    int32_t piece_count;
};

// Creates the connectivity scalar 4 with mxCreateDoubleScalar.
void piece_labeller_open(piece_labeller* labeller);

// The 4-connected pieces of label L of the M-row `image` (input) in `win`:
// creates the label's piece mask (h x w logical, true where `image` holds
// L), calls "bwlabel" on it with the connectivity scalar, and checks the
// answer before it is used to index anything, since whatever answers to
// that name on the host's path is called: a real double h x w components
// array and a real double scalar piece count, whole, from 0 to h*w; whole
// component numbers from 0 to the piece count, non-zero exactly on the
// mask. The components stay valid until piece_labeller_release.
//
// Ends the call when the mask's storage is null ("Error: Out of heap
// space.\n"), when the call fails or when the answer is not of that form
// ("Error occurred in Matlab bwlabel.\n"); the arrays are then the host's to
// reclaim.
labelled_pieces piece_labeller_label(piece_labeller* labeller, const int32_t* image, int32_t M, int32_t L,
                                     const label_window& win);

// Destroys the current label's arrays: the piece mask, the components and
// the piece count, in that order.
void piece_labeller_release(piece_labeller* labeller);

// Destroys the connectivity scalar.
void piece_labeller_close(piece_labeller* labeller);

#endif
