#ifndef LABELMEX_FRAGMENT_MERGE_PIECE_REASSIGNMENT_H
#define LABELMEX_FRAGMENT_MERGE_PIECE_REASSIGNMENT_H

#include <cstdint>

// Chooses where each smaller piece of a split label goes.
//
// contact_table (input): `count` + 1 rows of `largest` + 1 counters; entry
//   (p, u), at p * (largest + 1) + u, counts the contacts of piece p with
//   label u. Row 0 and column 0 are not read, nor is row `keep`.
// target, best (output, `count` + 1 entries each, zero-filled by the
//   caller): for each other piece p, the label it touches most (of equally
//   touched ones, the lowest) and its count; best 0 means no contact.
//
// The walk stops at `largest` without passing it, so a largest label of
// 2^31 - 1 is walked in full.
void choose_targets(const int32_t* contact_table, int32_t largest, int32_t count, int32_t keep, int32_t* target,
                    int32_t* best);

#endif
