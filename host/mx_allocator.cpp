// The host allocator. Blocks made during a call are tracked by the ledger so
// that the host can reclaim them when an error ends the call.
#include <cstdlib>

#include "call_ledger.h"
#include "zeroed_block.h"

using embedded_host::ledger::holding;

extern "C" {

void* mxCalloc(size_t count, size_t element_size)
{
    auto& ledger = embedded_host::ledger::this_thread();
    if (ledger.next_allocation_fails({"mxCalloc", count, element_size, true})) return nullptr;
    void* block = embedded_host::zeroed_block(count, element_size);
    if (block != nullptr) ledger.track_block(block, count * element_size);
    return block;
}

void* mxRealloc(void* block, size_t bytes)
{
    auto& ledger = embedded_host::ledger::this_thread();
    if (ledger.next_allocation_fails({"mxRealloc", bytes, 0, false})) return nullptr;
    // The old block leaves the ledger before realloc may free it, and comes
    // back when realloc fails, since it then stays valid.
    std::size_t held_bytes = 0;
    const holding old = block == nullptr ? holding::no_call : ledger.release_block(block, &held_bytes);
    if (old == holding::not_held) {
        ledger.note_fault("mxRealloc of a block the call does not hold");
        return nullptr;
    }
    void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
    if (moved == nullptr) {
        if (old == holding::held) ledger.track_block(block, held_bytes);
        return nullptr;
    }
    ledger.track_block(moved, bytes);
    return moved;
}

void mxFree(void* block)
{
    if (block == nullptr) return;
    auto& ledger = embedded_host::ledger::this_thread();
    if (ledger.release_block(block) == holding::not_held) {
        ledger.note_fault("mxFree of a block the call does not hold");
        return;
    }
    std::free(block);
}

}  // extern "C"
