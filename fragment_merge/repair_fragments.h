#ifndef LABELMEX_FRAGMENT_MERGE_REPAIR_FRAGMENTS_H
#define LABELMEX_FRAGMENT_MERGE_REPAIR_FRAGMENTS_H

#include <cstdint>

struct piece_labeller;

// Repairs split labels, label by label in ascending order.
//
// image (input, M x N): decides which pixels belong to a label; never
//   changes, so pieces are always those of the argument.
// out (input/output, M x N): starts as a copy of image; contacts are counted
//   in it and rewrites go to it, so every label sees the rewrites made for
//   the labels before it.
// labels, n, boxes (input): the ascending distinct labels and their boxes.
// labeller (input): opened by the caller; asked once per label.
//
// Of a label's 4-connected pieces the largest keeps the label (of equally
// large ones, the one the labeller numbers lowest); every other piece goes
// to the label it touches most in `out` (of equally touched ones, the
// lowest), or to 0 when it touches none. Pixels on the image's outer edge
// count no contacts.
//
// Ends the call when the labeller fails or an allocation fails; `out` then
// holds the rewrites made so far.
void repair_fragments(const int32_t* image, int32_t* out, int32_t M, int32_t N, const int32_t* labels, int32_t n,
                      const int32_t* boxes, piece_labeller* labeller);

#endif
