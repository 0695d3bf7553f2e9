// The host allocator. Blocks made during a call are tracked by the ledger so
// that the host can reclaim them when an error ends the call.
//
// Every block, the storage of arrays included, comes from zeroed_block and
// goes back through release_block.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include "call_ledger.h"
#include "page_mapping.h"
#include "zeroed_block.h"

using embedded_host::ledger::holding;

namespace embedded_host {
namespace {

// Images, and the copies and results made of them, are read a label's
// window at a time at scattered places, and every column of a window lies
// on a page of its own: with small pages that is a TLB miss per column, and
// a page fault per 4 KiB when the block is first written. Blocks of a huge
// page or more are therefore mapped on their own, aligned to 2 MiB and
// offered to the kernel for huge pages. A fresh mapping is zero already.
constexpr std::size_t huge_page = std::size_t{1} << 21;

// Small blocks come from malloc and are cleared here, since malloc serves
// them from the thread's cache and calloc does not.
constexpr std::size_t small_block = 4096;

// The mapped blocks, by start, with their mapped lengths. Blocks may be
// released on any thread; the table is never destroyed, since arrays may be
// released while the process exits.
struct mapped_blocks {
    std::mutex lock;
    std::unordered_map<const void*, std::size_t> lengths;
};

mapped_blocks& mapped()
{
    static auto* blocks = new mapped_blocks;
    return *blocks;
}

// Under valgrind every block comes from the heap, whose red zones catch an
// access past a block's end; a mapping rounded up to 2 MiB would hide it.
bool heap_only()
{
#ifdef RUNNING_ON_VALGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

void* map_huge(std::size_t bytes)
{
    if (bytes > SIZE_MAX / 2) return nullptr;
    const std::size_t length = (bytes + huge_page - 1) & ~(huge_page - 1);
    void* block = pages::map_aligned(length, huge_page);
    if (block == nullptr) return nullptr;
    try {
        std::lock_guard<std::mutex> hold(mapped().lock);
        mapped().lengths.emplace(block, length);
    } catch (...) {
        pages::unmap(block, length);
        return nullptr;
    }
    return block;
}

// Whether `block` is a mapped block, and its length. Mapped blocks start on
// a 2 MiB boundary, so most heap blocks are told apart without the table.
bool mapped_length(const void* block, std::size_t* length)
{
    if ((reinterpret_cast<std::uintptr_t>(block) & (huge_page - 1)) != 0) return false;
    std::lock_guard<std::mutex> hold(mapped().lock);
    const auto found = mapped().lengths.find(block);
    if (found == mapped().lengths.end()) return false;
    *length = found->second;
    return true;
}

}  // namespace

void* zeroed_block(std::size_t count, std::size_t size)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    if (bytes == 0) bytes = 1;
    if (bytes <= small_block) {
        void* block = std::malloc(bytes);
        if (block == nullptr) return nullptr;
        // Keeps the compiler from folding malloc and memset back into calloc.
        asm volatile("" : : "r"(block) : "memory");
        std::memset(block, 0, bytes);
        return block;
    }
    if (bytes >= huge_page && !heap_only()) {
        void* block = map_huge(bytes);
        if (block != nullptr) return block;
    }
    return std::calloc(bytes, 1);
}

bool heap_checked()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    static const bool under_valgrind = heap_only();  // asked for every array
    return under_valgrind;
}

void* unset_block(std::size_t count, std::size_t size)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    if (bytes >= huge_page) return zeroed_block(count, size);
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void* resized_block(void* block, std::size_t bytes)
{
    std::size_t length = 0;
    if (!mapped_length(block, &length)) return std::realloc(block, bytes == 0 ? 1 : bytes);
    void* moved = zeroed_block(bytes, 1);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, std::min(length, bytes == 0 ? 1 : bytes));
    release_block(block);
    return moved;
}

void release_block(void* block)
{
    if (block == nullptr) return;
    if ((reinterpret_cast<std::uintptr_t>(block) & (huge_page - 1)) == 0) {
        std::size_t length = 0;
        {
            std::lock_guard<std::mutex> hold(mapped().lock);
            const auto found = mapped().lengths.find(block);
            if (found != mapped().lengths.end()) {
                length = found->second;
                mapped().lengths.erase(found);
            }
        }
        if (length != 0) {
            pages::unmap(block, length);
            return;
        }
    }
    std::free(block);
}

}  // namespace embedded_host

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
    // The old block leaves the ledger before it may be released, and comes
    // back when the move fails, since it then stays valid.
    std::size_t held_bytes = 0;
    const holding old = block == nullptr ? holding::no_call : ledger.release_block(block, &held_bytes);
    if (old == holding::not_held) {
        ledger.note_fault("mxRealloc of a block the call does not hold");
        return nullptr;
    }
    void* moved = block == nullptr ? std::malloc(bytes == 0 ? 1 : bytes) : embedded_host::resized_block(block, bytes);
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
    embedded_host::release_block(block);
}

}  // extern "C"
