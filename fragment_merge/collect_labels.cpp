#include "collect_labels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host_api.h"
#include "int32_list.h"

namespace {

// The set's storage runs out: a bucket's block or its resize, the bucket
// array, the gather buffer or its resize.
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

    // 2. A run of equal values, common in label images, costs one lookup:
    //    a value equal to the previous one is in the set already.
    const int32_t n = *count;
    int32_t previous = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = values[i];
        if (v == 0 || v == previous) continue;
        if (v < 0) mexErrMsgTxt("Invalid Label Number (nb < 0)");
        int32_list* b = &set[v % buckets];
        if (!bucket_holds(b, v)) int32_list_append(b, v, set_out_of_heap);
        previous = v;
    }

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

    // 5. Every label is positive, so plain ordering is exact.
    auto* labels = static_cast<int32_t*>(mxCalloc(static_cast<std::size_t>(gathered), sizeof(int32_t)));
    if (labels == nullptr) mexErrMsgTxt("Error: Out of heap space.\n");
    std::memcpy(labels, gather.items, static_cast<std::size_t>(gathered) * sizeof(int32_t));
    int32_list_close(&gather);
    std::sort(labels, labels + gathered);

    // 6.
    *count = gathered;
    return labels;
}
