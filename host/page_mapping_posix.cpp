#include <sys/mman.h>

#include <cstdint>

#include "page_mapping.h"

namespace embedded_host::pages {

// Mapped with `alignment` to spare, then trimmed to the aligned part.
void* map_aligned(std::size_t length, std::size_t alignment)
{
    void* area = mmap(nullptr, length + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
    const std::uintptr_t end = start + length + alignment;
    if (aligned > start) munmap(area, aligned - start);
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, length, MADV_HUGEPAGE);  // advice only: small pages serve as well
    return block;
}

void unmap(void* block, std::size_t length) { munmap(block, length); }

}  // namespace embedded_host::pages
