#ifndef LABELMEX_FRAGMENT_MERGE_PIECE_REASSIGNMENT_H
#define LABELMEX_FRAGMENT_MERGE_PIECE_REASSIGNMENT_H

#include <cstddef>
#include <cstdint>

#include "int32_list.h"
#include "label_window.h"

// The kernels that hand the smaller pieces of one split label L to their
// neighbours, over the label's window `win` of an M x N image.
//
// components (input, h x w): the labeller's answer, 0 off the label, else
//   the piece number, from 1 to `count`, whole.
// out (the result image): read for contacts and rewritten, so that every
//   label sees the rewrites made for the labels before it.

// Fills `window_values` (output, h*w) with the M-row `image` over the
// window, in window order.
void gather_window(const int32_t* image, int32_t M, const label_window& win, int32_t* window_values);

// Counts each piece's pixels into `sizes` (output, count + 1 zero-filled
// entries) and returns the piece that keeps the label: the largest, of
// equally large ones the lowest-numbered.
int32_t choose_keep(const double* components, int32_t size, int32_t count, int32_t* sizes);

// Counts into `contact_table` (output, zero-filled, count + 1 rows of
// `stride` = largest label + 1 counters; entry (p, u) at p * stride + u)
// the 4-neighbour contacts in `out` between the pixels of each piece p other
// than `keep` and the labels u > 0 other than L. Pixels on the image's outer
// edge count none, nor do pixels whose window value is 0. Each entry that
// leaves 0 is appended to `touched` (input/output, open) as the pair p, u,
// so that the choice need not walk the table; its growth failing ends the
// call with `out_of_memory`.
void count_contacts(const double* components, const int32_t* window_values, const label_window& win, int32_t keep,
                    int32_t L, const int32_t* out, int32_t M, int32_t N, int32_t* contact_table, std::size_t stride,
                    int32_list* touched, const char* out_of_memory);

// For each piece p that touched a label, the label it touches most (of
// equally touched ones, the lowest) into target[p] and that count into
// best[p] (output, count + 1 zero-filled entries each); best stays 0 for a
// piece with no contact. Visits only the entries of `touched`, so a largest
// label of 2^31 - 1 costs no more than a small one.
void choose_targets(const int32_t* contact_table, std::size_t stride, const int32_list* touched, int32_t* target,
                    int32_t* best);

// Rewrites in `out` every pixel of every piece other than `keep` to its
// target, or to 0 when it has no contact; edge pixels included.
void rewrite_pieces(const double* components, const label_window& win, int32_t keep, const int32_t* target,
                    const int32_t* best, int32_t* out, int32_t M);

#endif
