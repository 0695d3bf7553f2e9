#ifndef LABELMEX_FRAGMENT_MERGE_COMPUTE_LABEL_BOXES_H
#define LABELMEX_FRAGMENT_MERGE_COMPUTE_LABEL_BOXES_H

#include <cstdint>

// Fills `boxes` (output, 4*n int32, owned by the caller) with the bounding
// box of each of the n ascending `labels` (input) in the M x N `image`
// (input): minimum rows at [0, n), maximum rows at [n, 2n), minimum columns
// at [2n, 3n), maximum columns at [3n, 4n), 0-based. Every label must occur
// in the image and none may exceed labels[n - 1].
//
// Uses a rank table of labels[n - 1] entries; ends the call when it cannot
// be allocated.
void compute_label_boxes(const int32_t* labels, int32_t n, int32_t* boxes, const int32_t* image, int32_t M,
                         int32_t N);

#endif
