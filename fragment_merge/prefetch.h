#ifndef LABELMEX_FRAGMENT_MERGE_PREFETCH_H
#define LABELMEX_FRAGMENT_MERGE_PREFETCH_H

// Asks the processor to start loading the cache line that holds `address`,
// which a loop is about to read. Only a hint: a compiler without the
// builtin (MSVC) compiles it to nothing, with the same results.
inline void prefetch_line(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

#endif
