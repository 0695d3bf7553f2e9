// A growable list of int32 values on the host allocator: a block, a count
// and a capacity. It starts at the capacity the caller names and doubles when
// full; it never holds more than 2^31 - 1 entries. Every failure ends the
// call with the message the caller gives, since each site has its own.
#ifndef LABELMEX_COMMON_INT32_LIST_H
#define LABELMEX_COMMON_INT32_LIST_H

#include <cstdint>

struct int32_list {
    int32_t* items;
    int32_t count;
    int32_t capacity;
};

// Allocates a zero-filled block of `capacity` entries with mxCalloc; count 0.
void int32_list_open(int32_list* list, int32_t capacity, const char* out_of_memory);

// Doubles the capacity with mxRealloc. Ends the call with `out_of_memory`
// when doubling would pass 2^31 - 1 entries or the resize fails; the block
// then stays the list's, for the host to reclaim.
void int32_list_grow(int32_list* list, const char* out_of_memory);

inline void int32_list_append(int32_list* list, int32_t value, const char* out_of_memory)
{
    if (list->count == list->capacity) int32_list_grow(list, out_of_memory);
    list->items[list->count++] = value;
}

// Releases the block (mxFree) and leaves the list empty, with no block.
void int32_list_close(int32_list* list);

#endif
