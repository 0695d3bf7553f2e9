// Cache hints shared by the plug-ins' kernels.
#ifndef LABELMEX_COMMON_CACHE_HINTS_H
#define LABELMEX_COMMON_CACHE_HINTS_H

// Asks for the cache line holding `address` ahead of its use, for reading or
// (when ForWrite) for writing: for loops that jump where no hardware
// prefetcher looks. A hint only: a compiler without the builtin (MSVC) gets
// nothing, and the results are the same.
template <bool ForWrite = false>
inline void prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address, ForWrite ? 1 : 0);
#else
    (void)address;
#endif
}

#endif
