// Zero-filled blocks for the host's arrays and allocator.
#ifndef LABELMEX_HOST_ZEROED_BLOCK_H
#define LABELMEX_HOST_ZEROED_BLOCK_H

#include <cstddef>

namespace embedded_host {

// count * size bytes, all zero, or null when the product overflows or the
// memory is refused. At least one byte is allocated, so that every block is
// distinct and can be released.
void* zeroed_block(std::size_t count, std::size_t size);

// count * size bytes left unset (those of a huge page or more are zero
// all the same), or null as above: for arrays whose maker writes every
// element.
void* unset_block(std::size_t count, std::size_t size);

// Moves `block` (from zeroed_block or resized_block, not null) to a block of
// `bytes`, keeping the first bytes it had; null when refused, and `block`
// then stays valid. The bytes past the old size are unset.
void* resized_block(void* block, std::size_t bytes);

// Gives back a block from zeroed_block or resized_block; null is ignored.
void release_block(void* block);

// Whether valgrind or AddressSanitizer watches the heap: every array is
// then a heap block of its own, never kept for reuse, so that the checker's
// red zones and freed-memory checks see each one.
bool heap_checked();

}  // namespace embedded_host

#endif
