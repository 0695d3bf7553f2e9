// The search for set bits in a bit plane, the one loop of propagation whose
// speed depends on the processor: a pass reads every word of the plane and
// most words are zero. The wide form uses AVX2 and is taken only when the
// processor has it; the portable form runs everywhere. Both give the same
// answers.
#ifndef LABELMEX_MARKER_FLOOD_NONZERO_WORDS_H
#define LABELMEX_MARKER_FLOOD_NONZERO_WORDS_H

#include <cstdint>

// Whether this processor runs the wide form. Asked once per call, so that
// nothing is kept between calls.
bool wide_word_search_available();

// The index of the first non-zero word of words[from .. count - 1], or
// count when there is none. 0 <= from <= count. `wide` selects the AVX2
// form and may be true only when wide_word_search_available() is.
int32_t next_nonzero_word(const uint64_t* words, int32_t from, int32_t count, bool wide);

// The index of the lowest set bit of a non-zero word.
inline int32_t lowest_set_bit(uint64_t word)
{
#if defined(__GNUC__)
    return __builtin_ctzll(word);
#else
    int32_t k = 0;
    for (; (word & 1) == 0; word >>= 1) ++k;
    return k;
#endif
}

#endif
