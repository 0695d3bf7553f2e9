// Pages straight from the operating system, for the allocator's blocks of a
// huge page or more. page_mapping_posix.cpp (mmap) and
// page_mapping_windows.cpp each define these; the build compiles the one
// for its target.
#ifndef LABELMEX_HOST_PAGE_MAPPING_H
#define LABELMEX_HOST_PAGE_MAPPING_H

#include <cstddef>

namespace embedded_host::pages {

// `length` bytes of fresh, zero pages starting on a multiple of `alignment`
// (a power of two, a multiple of the page size; `length` a multiple of it
// too), offered to the system for huge pages; null when refused, and always
// where the system has no such mapping for us (Windows), so that the heap
// serves the block instead.
void* map_aligned(std::size_t length, std::size_t alignment);

// Gives back a mapping from map_aligned, whole.
void unmap(void* block, std::size_t length);

}  // namespace embedded_host::pages

#endif
