#ifndef LABELMEX_FRAGMENT_MERGE_COLLECT_LABELS_H
#define LABELMEX_FRAGMENT_MERGE_COLLECT_LABELS_H

#include <cstdint>

// The number of buckets of the set the repair lists its labels with.
const int32_t label_set_buckets = 113;

// The distinct non-zero values of `values` (input), sorted ascending.
//
// `count` (input/output): the number of values on entry, the number of
// distinct labels on return. Returns a block of exactly that many labels,
// owned by the caller (release with mxFree), or null when there is none.
//
// A hash set of `buckets` buckets collects the labels. Ends the call on a
// negative value, and when an allocation fails.
int32_t* collect_labels(const int32_t* values, int32_t* count, int32_t buckets);

#endif
