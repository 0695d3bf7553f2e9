#ifndef LABELMEX_MARKER_FLOOD_PROPAGATE_MARKERS_H
#define LABELMEX_MARKER_FLOOD_PROPAGATE_MARKERS_H

#include <cstdint>

// Grows the non-zero labels of `grown` (M x N int32, input/output) into the
// zero pixels whose `mask` byte (M x N, input) is non-zero, one 4-connected
// step per pass, every label advancing in the same pass.
//
// `distance` (M x N double, input/output, all zero on entry) may be null.
// When given it ends as: 0 for marker pixels, the number of steps for grown
// pixels, +inf for mask pixels no marker reached, NaN for the other pixels.
//
// A pixel reached by several labels in one pass takes, in this order of
// priority, the label of its previous column, previous row, next row, next
// column neighbour.
//
// Every pass examines every pixel, one bit each in a plane of the pixels
// that would be offered a label now; there is no queue of frontier pixels.
// Scratch comes from the host allocator: the two candidate lists (M entries
// to start, doubling) and three planes of one bit per pixel. A failed
// allocation ends the call with "Error: out of heap space.\n", leaving the
// passes committed so far.
void propagate_markers(int32_t* grown, double* distance, const unsigned char* mask, int32_t M,
                       int32_t N);

#endif
