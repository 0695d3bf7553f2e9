#include "collect_labels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host_api.h"
#include "int32_list.h"
#include "label_runs.h"

namespace {

// The set's storage runs out: a bucket's block or its resize, the bucket
// array, the gather buffer or its resize, and the membership index.
const char* const set_out_of_heap = "Error: Out of heap space.";

// A bucket holds distinct positive int32 values of one residue, so fewer
// than 2^31 / buckets of them: its doubling never reaches the list's cap.
bool bucket_holds(const int32_list* b, int32_t v)
{
    for (int32_t k = 0; k < b->count; ++k) {
        if (b->items[k] == v) return true;
    }
    return false;
}

// Which labels the buckets hold already, so that a lookup costs a probe or
// a few instead of a scan of a bucket: an open-addressing table of the
// labels seen (0 marks a free slot), at most three quarters full and rebuilt
// at twice the size when it would pass that, so that its size follows the
// number of labels rather than their values. It only answers lookups; the
// buckets still receive every label, in the same order. Past 2^30 slots it
// is given up (slots null) and the buckets answer alone.
struct membership_index {
    int32_t* slots;
    int32_t capacity;  // a power of two
    int32_t count;
    int32_t shift;     // 32 - log2(capacity)
};

const int32_t index_start_capacity = 128;  // 8 lines of 16 slots
const int32_t index_top_capacity = 1 << 30;

void index_open(membership_index* x, int32_t capacity)
{
    x->slots = static_cast<int32_t*>(mxCalloc(static_cast<std::size_t>(capacity), sizeof(int32_t)));
    if (x->slots == nullptr) mexErrMsgTxt(set_out_of_heap);
    x->capacity = capacity;
    x->count = 0;
    x->shift = 32;
    for (int32_t c = capacity; c > 1; c /= 2) --x->shift;
}

// Labels are often numbered in the order they are met, so that the scan
// looks up neighbouring values one after another: those that differ only
// in their 4 lowest bits keep their order in one line of 16 slots, and the
// lines are spread over the table by Fibonacci hashing of the rest.
inline uint32_t home_slot(const membership_index* x, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    const uint32_t line = ((u >> 4) * 2654435769u) >> (x->shift + 4);  // capacity / 16 lines, at least 8
    return (line << 4) | (u & 15);
}

// Stores v, known to be absent, in its first free slot from home.
inline void index_place(membership_index* x, int32_t v)
{
    const uint32_t last = static_cast<uint32_t>(x->capacity) - 1;
    uint32_t s = home_slot(x, v);
    while (x->slots[s] != 0) s = (s + 1) & last;
    x->slots[s] = v;
    ++x->count;
}

void index_grow(membership_index* x)
{
    membership_index bigger;
    index_open(&bigger, x->capacity * 2);
    for (int32_t k = 0; k < x->capacity; ++k) {
        if (x->slots[k] != 0) index_place(&bigger, x->slots[k]);
    }
    mxFree(x->slots);
    *x = bigger;
}

// Whether v is in the set, which a new v then joins.
inline bool index_holds_else_adds(membership_index* x, const int32_list* bucket, int32_t v)
{
    if (x->slots == nullptr) return bucket_holds(bucket, v);
    const uint32_t last = static_cast<uint32_t>(x->capacity) - 1;
    for (uint32_t s = home_slot(x, v);; s = (s + 1) & last) {
        if (x->slots[s] == v) return true;
        if (x->slots[s] == 0) break;
    }
    if (x->count >= x->capacity / 4 * 3) {
        if (x->capacity == index_top_capacity) {
            mxFree(x->slots);
            x->slots = nullptr;
            return false;
        }
        index_grow(x);
    }
    index_place(x, v);
    return false;
}

// Sorts the n labels of `labels` (positive) ascending with `spare`, room
// for n more, to move them through: a stable counting sort by each byte,
// the lowest first, leaving out the bytes every label shares. A few labels
// go to the standard sort instead.
void sort_labels(int32_t* labels, int32_t* spare, int32_t n)
{
    if (n < 1024) {
        std::sort(labels, labels + n);
        return;
    }
    int32_t counts[4][256] = {};
    for (int32_t k = 0; k < n; ++k) {
        const auto v = static_cast<uint32_t>(labels[k]);
        for (int byte = 0; byte < 4; ++byte) ++counts[byte][(v >> (8 * byte)) & 255];
    }
    int32_t* from = labels;
    int32_t* to = spare;
    for (int byte = 0; byte < 4; ++byte) {
        int32_t* count = counts[byte];
        if (count[(static_cast<uint32_t>(from[0]) >> (8 * byte)) & 255] == n) continue;
        int32_t start = 0;
        for (int32_t d = 0; d < 256; ++d) {
            const int32_t here = count[d];
            count[d] = start;
            start += here;
        }
        for (int32_t k = 0; k < n; ++k) {
            const auto v = static_cast<uint32_t>(from[k]);
            to[count[(v >> (8 * byte)) & 255]++] = from[k];
        }
        int32_t* sorted = to;
        to = from;
        from = sorted;
    }
    if (from != labels) std::memcpy(labels, from, static_cast<std::size_t>(n) * sizeof(int32_t));
}

}  // namespace

// 1. allocate the buckets  2. insert every non-zero value  3. gather the
// buckets into one buffer  4. none: return null  5. copy out and sort
// 6. return the block
int32_t* collect_labels(const int32_t* values, int32_t* count, int32_t buckets)
{
    // 1. The bucket array's own allocation has the set's message too.
    auto* set = static_cast<int32_list*>(mxCalloc(static_cast<std::size_t>(buckets), sizeof(int32_list)));
    if (set == nullptr) mexErrMsgTxt(set_out_of_heap);
    for (int32_t b = 0; b < buckets; ++b) int32_list_open(&set[b], 4, set_out_of_heap);

    // 2. A run of equal values, common in label images, is passed over in
    //    one tight loop and costs one lookup at most: a run of the label
    //    last looked up is in the set already. The index says whether a
    //    value is in its bucket; a new one is appended there.
    membership_index seen;
    index_open(&seen, index_start_capacity);
    const int32_t n = *count;
    int32_t previous = 0;
    int32_t i = 0;
    while (i < n) {
        const int32_t v = values[i];
        i = run_end(values, i + 1, n, v);
        if (v == 0 || v == previous) continue;
        if (v < 0) mexErrMsgTxt("Invalid Label Number (nb < 0)");
        int32_list* bucket = &set[v % buckets];
        if (!index_holds_else_adds(&seen, bucket, v)) int32_list_append(bucket, v, set_out_of_heap);
        previous = v;
    }
    if (seen.slots != nullptr) mxFree(seen.slots);

    // 3. Each bucket from its last item to its first.
    int32_list gather;
    int32_list_open(&gather, 100, set_out_of_heap);
    for (int32_t b = 0; b < buckets; ++b) {
        for (int32_t k = set[b].count - 1; k >= 0; --k) int32_list_append(&gather, set[b].items[k], set_out_of_heap);
        int32_list_close(&set[b]);
    }
    mxFree(set);

    // 4.
    const int32_t gathered = gather.count;
    if (gathered == 0) {
        int32_list_close(&gather);
        *count = 0;
        return nullptr;
    }

    // 5. Every label is positive, so plain ordering is exact. The gather
    //    buffer, released once the labels are sorted, is the sort's room.
    auto* labels = static_cast<int32_t*>(mxCalloc(static_cast<std::size_t>(gathered), sizeof(int32_t)));
    if (labels == nullptr) mexErrMsgTxt("Error: Out of heap space.\n");
    std::memcpy(labels, gather.items, static_cast<std::size_t>(gathered) * sizeof(int32_t));
    sort_labels(labels, gather.items, gathered);
    int32_list_close(&gather);

    // 6.
    *count = gathered;
    return labels;
}
