// The host allocator. Blocks made during a call are tracked by the ledger so
// that the host can reclaim them when an error ends the call.
#include <cstdlib>
#include <string>

#include "call_ledger.h"
#include "embedded_host.h"

extern "C" {

void* mxCalloc(size_t count, size_t element_size)
{
    if (embedded_host::ledger::next_allocation_fails("mxCalloc(" + std::to_string(count) + ", " +
                                                     std::to_string(element_size) + ")")) {
        return nullptr;
    }
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, element_size, &bytes)) return nullptr;
    // A zero-byte request still yields a distinct block that can be freed.
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block != nullptr) embedded_host::ledger::track_block(block, bytes);
    return block;
}

void* mxRealloc(void* block, size_t bytes)
{
    if (embedded_host::ledger::next_allocation_fails("mxRealloc(" + std::to_string(bytes) + ")")) {
        return nullptr;
    }
    if (block != nullptr && embedded_host::ledger::in_call() &&
        !embedded_host::ledger::holds_block(block)) {
        embedded_host::ledger::note_fault("mxRealloc of a block the call does not hold");
        return nullptr;
    }
    // The old block leaves the ledger before realloc may free it, and comes
    // back when realloc fails, since it then stays valid.
    std::size_t held_bytes = 0;
    const bool held = block != nullptr && embedded_host::ledger::untrack_block(block, &held_bytes);
    void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
    if (moved == nullptr) {
        if (held) embedded_host::ledger::track_block(block, held_bytes);
        return nullptr;
    }
    embedded_host::ledger::track_block(moved, bytes);
    return moved;
}

void mxFree(void* block)
{
    if (block == nullptr) return;
    if (embedded_host::ledger::in_call() && !embedded_host::ledger::untrack_block(block)) {
        embedded_host::ledger::note_fault("mxFree of a block the call does not hold");
        return;
    }
    std::free(block);
}

}  // extern "C"
