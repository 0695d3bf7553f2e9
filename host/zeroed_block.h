// Zero-filled blocks from the C heap for the host's arrays and allocator.
#ifndef LABELMEX_HOST_ZEROED_BLOCK_H
#define LABELMEX_HOST_ZEROED_BLOCK_H

#include <cstdlib>
#include <cstring>

namespace embedded_host {

// count * size bytes, all zero, or null when the product overflows or the
// heap refuses. Small blocks come from malloc and are cleared here, since
// malloc serves them from the thread's cache and calloc does not; large
// ones from calloc, which gets pages that are zero already. At least one
// byte is allocated, so that every block is distinct and can be freed.
inline void* zeroed_block(std::size_t count, std::size_t size)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    if (bytes == 0) bytes = 1;
    if (bytes > 4096) return std::calloc(bytes, 1);
    void* block = std::malloc(bytes);
    if (block == nullptr) return nullptr;
    // Keeps the compiler from folding malloc and memset back into calloc.
    asm volatile("" : : "r"(block) : "memory");
    std::memset(block, 0, bytes);
    return block;
}

}  // namespace embedded_host

#endif
