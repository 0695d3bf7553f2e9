#include "collect_labels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host_api.h"

namespace {

// The set's storage runs out.
const char* const set_out_of_heap = "Error: Out of heap space.";

struct label_bucket {
    int32_t* items;
    int32_t count;
    int32_t capacity;
};

// A bucket never reaches 2^30 items: it holds distinct positive int32
// values of one residue, fewer than 2^31 / buckets of them.
void bucket_add(label_bucket* b, int32_t v)
{
    if (b->count == b->capacity) {
        const int32_t capacity = b->capacity * 2;
        void* moved = mxRealloc(b->items, static_cast<std::size_t>(capacity) * sizeof(int32_t));
        if (moved == nullptr) mexErrMsgTxt(set_out_of_heap);
        b->items = static_cast<int32_t*>(moved);
        b->capacity = capacity;
    }
    b->items[b->count++] = v;
}

bool bucket_holds(const label_bucket* b, int32_t v)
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
    auto* set = static_cast<label_bucket*>(mxCalloc(static_cast<std::size_t>(buckets), sizeof(label_bucket)));
    if (set == nullptr) mexErrMsgTxt(set_out_of_heap);
    for (int32_t b = 0; b < buckets; ++b) {
        set[b].items = static_cast<int32_t*>(mxCalloc(4, sizeof(int32_t)));
        if (set[b].items == nullptr) mexErrMsgTxt(set_out_of_heap);
        set[b].count = 0;
        set[b].capacity = 4;
    }

    // 2. A run of equal values, common in label images, costs one lookup:
    //    a value equal to the previous one is in the set already.
    const int32_t n = *count;
    int32_t previous = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = values[i];
        if (v == 0 || v == previous) continue;
        if (v < 0) mexErrMsgTxt("Invalid Label Number (nb < 0)");
        label_bucket* b = &set[v % buckets];
        if (!bucket_holds(b, v)) bucket_add(b, v);
        previous = v;
    }

    // 3.
    int32_t capacity = 100;
    int32_t gathered = 0;
    auto* gather = static_cast<int32_t*>(mxCalloc(static_cast<std::size_t>(capacity), sizeof(int32_t)));
    if (gather == nullptr) mexErrMsgTxt(set_out_of_heap);
    for (int32_t b = 0; b < buckets; ++b) {
        for (int32_t k = set[b].count - 1; k >= 0; --k) {
            if (gathered == capacity) {
                // Past 2^30 the doubled buffer would not fit an int32 count.
                if (capacity > INT32_MAX / 2) mexErrMsgTxt(set_out_of_heap);
                capacity *= 2;
                void* moved = mxRealloc(gather, static_cast<std::size_t>(capacity) * sizeof(int32_t));
                if (moved == nullptr) mexErrMsgTxt(set_out_of_heap);
                gather = static_cast<int32_t*>(moved);
            }
            gather[gathered++] = set[b].items[k];
        }
        mxFree(set[b].items);
    }
    mxFree(set);

    // 4.
    if (gathered == 0) {
        mxFree(gather);
        *count = 0;
        return nullptr;
    }

    // 5. Every label is positive, so plain ordering is exact.
    auto* labels = static_cast<int32_t*>(mxCalloc(static_cast<std::size_t>(gathered), sizeof(int32_t)));
    if (labels == nullptr) mexErrMsgTxt("Error: Out of heap space.\n");
    std::memcpy(labels, gather, static_cast<std::size_t>(gathered) * sizeof(int32_t));
    mxFree(gather);
    std::sort(labels, labels + gathered);

    // 6.
    *count = gathered;
    return labels;
}
