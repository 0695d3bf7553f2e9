/*
 * Detects AVX2 support at run time.
 */
#include "nonzero_words.h"

bool wide_word_search_available()
{
#if LABELMEX_WIDE_SEARCH
    // Fills the feature data tested next.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}
