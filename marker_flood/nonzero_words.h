// The loops of propagation whose speed depends on the processor: the search
// for set bits in a bit plane (a pass reads every word of the plane and most
// words are zero), and the packing of the labels and the mask into the start
// planes. The plane is read in chunks of 64 words. The wide
// form uses AVX2 and is taken only when the processor has it; the portable
// form runs everywhere. Both give the same answers.
#ifndef LABELMEX_MARKER_FLOOD_NONZERO_WORDS_H
#define LABELMEX_MARKER_FLOOD_NONZERO_WORDS_H

#include <cstdint>

// Whether the wide form is built: only GCC and clang have the
// function-level target attribute it needs (MSVC, say, builds the portable
// form alone), and only x86 processors run it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define LABELMEX_WIDE_SEARCH 1
#else
#define LABELMEX_WIDE_SEARCH 0
#endif

constexpr int32_t words_per_chunk = 64;

// The chunks of `count` words, the last one possibly short.
inline int32_t chunk_count(int32_t count) { return count / words_per_chunk + (count % words_per_chunk != 0 ? 1 : 0); }

// Whether this processor runs the wide form. Asked once per call, so that
// nothing is kept between calls. Defined by processor_check.cpp in the
// plug-in, and by portable_check.cpp, always false, in the copy of it that
// the tests run to compare the two forms.
bool wide_word_search_available();

// The first chunk k >= from holding a non-zero word of words[0 .. count - 1],
// or chunk_count(count) when there is none. `wide` selects the AVX2 form
// and may be true only when wide_word_search_available() is.
int32_t next_nonzero_chunk(const uint64_t* words, int32_t from, int32_t count, bool wide);

// Chunk k's non-zero words: bit j is set when word 64k + j is non-zero.
uint64_t nonzero_words_of_chunk(const uint64_t* words, int32_t k, int32_t count, bool wide);

// The start planes' words, `words` full words of 64 pixels from pixel 0 on:
// bit b of labelled[w] is set when labels[64w + b] is non-zero, and of
// open[w] when that label is 0 and mask[64w + b] is non-zero. `wide` as
// above.
void pack_labelled_and_open(const int32_t* labels, const unsigned char* mask, int32_t words, uint64_t* labelled,
                            uint64_t* open, bool wide);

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
