/*
 * Manages the list's block on the host heap: open comes first, an append to a full list calls
 * grow, and close gives the block back.
 */
#include "int32_list.h"

#include <cstddef>

#include "host_api.h"

// `capacity` must be at least 1: growth only doubles it, and 0 would stay 0.
void int32_list_open(int32_list* list, int32_t capacity, const char* out_of_memory)
{
    list->items = static_cast<int32_t*>(mxCalloc(static_cast<std::size_t>(capacity), sizeof(int32_t)));
    if (list->items == nullptr) mexErrMsgTxt(out_of_memory);
    list->count = 0;
    list->capacity = capacity;
}

void int32_list_grow(int32_list* list, const char* out_of_memory)
{
    // Tested before doubling, which could overflow int32: 2^30 entries are refused, 2^30 - 1
    // become 2^31 - 2.
    if (list->capacity > INT32_MAX / 2) mexErrMsgTxt(out_of_memory);
    const int32_t capacity = list->capacity * 2;
    void* moved = mxRealloc(list->items, static_cast<std::size_t>(capacity) * sizeof(int32_t));
    if (moved == nullptr) mexErrMsgTxt(out_of_memory);
    list->items = static_cast<int32_t*>(moved);
    list->capacity = capacity;
}

void int32_list_close(int32_list* list)
{
    mxFree(list->items);
    list->items = nullptr;
    list->count = 0;
    list->capacity = 0;
}
