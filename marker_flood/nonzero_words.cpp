#include "nonzero_words.h"

// The only processor-specific code of the plug-ins. A compiler without GCC's
// function-level target attribute (MSVC, say) gets the portable form alone.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define LABELMEX_WIDE_SEARCH 1
#include <immintrin.h>
#else
#define LABELMEX_WIDE_SEARCH 0
#endif

namespace {

// Words tested together by one OR: large enough that a zero stretch costs
// little per word, small enough that a hit does not rescan much. A search
// that starts inside a chunk, as it does after each hit, goes a word at a
// time to a group edge and a group of four words at a time to the chunk
// edge, so that a front in progress costs little more than its own words.
constexpr int32_t chunk = 64;
constexpr int32_t group = 4;

inline int32_t search_words(const uint64_t* words, int32_t from, int32_t stop)
{
    for (; from < stop; ++from) {
        if (words[from] != 0) return from;
    }
    return stop;
}

// The words from `from` to the end of its chunk (or to count): the first
// non-zero one, or that end when all are zero.
inline int32_t search_to_chunk_edge(const uint64_t* words, int32_t from, int32_t count)
{
    int32_t chunk_end = from - from % chunk + chunk;
    if (chunk_end > count) chunk_end = count;
    const int32_t group_edge = (from + group - 1) / group * group;
    from = search_words(words, from, group_edge < chunk_end ? group_edge : chunk_end);
    if (from < group_edge && from < chunk_end) return from;
    for (; from <= chunk_end - group; from += group) {
        const uint64_t* w = words + from;
        if ((w[0] | w[1] | w[2] | w[3]) != 0) return search_words(words, from, from + group);
    }
    return search_words(words, from, chunk_end);
}

// Four accumulators, so that the ORs do not wait on each other.
int32_t next_nonzero_word_portable(const uint64_t* words, int32_t from, int32_t count)
{
    from = search_to_chunk_edge(words, from, count);
    if (from < count && words[from] != 0) return from;
    for (; from <= count - chunk; from += chunk) {
        const uint64_t* w = words + from;
        uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        for (int32_t k = 0; k < chunk; k += 4) {
            a0 |= w[k];
            a1 |= w[k + 1];
            a2 |= w[k + 2];
            a3 |= w[k + 3];
        }
        if ((a0 | a1 | a2 | a3) != 0) break;
    }
    return from < count ? search_to_chunk_edge(words, from, count) : count;
}

#if LABELMEX_WIDE_SEARCH

// A chunk is 16 vectors of four words, ORed into four accumulators.
__attribute__((target("avx2"))) inline bool chunk_is_zero_avx2(const uint64_t* words)
{
    const auto* w = reinterpret_cast<const __m256i*>(words);
    __m256i a0 = _mm256_loadu_si256(w);
    __m256i a1 = _mm256_loadu_si256(w + 1);
    __m256i a2 = _mm256_loadu_si256(w + 2);
    __m256i a3 = _mm256_loadu_si256(w + 3);
    for (int k = 4; k < chunk / 4; k += 4) {
        a0 = _mm256_or_si256(a0, _mm256_loadu_si256(w + k));
        a1 = _mm256_or_si256(a1, _mm256_loadu_si256(w + k + 1));
        a2 = _mm256_or_si256(a2, _mm256_loadu_si256(w + k + 2));
        a3 = _mm256_or_si256(a3, _mm256_loadu_si256(w + k + 3));
    }
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(a2, a3));
    return _mm256_testz_si256(any, any) != 0;
}

__attribute__((target("avx2"))) int32_t next_nonzero_word_avx2(const uint64_t* words, int32_t from, int32_t count)
{
    from = search_to_chunk_edge(words, from, count);
    if (from < count && words[from] != 0) return from;
    for (; from <= count - chunk; from += chunk) {
        if (!chunk_is_zero_avx2(words + from)) break;
    }
    return from < count ? search_to_chunk_edge(words, from, count) : count;
}

#endif

}  // namespace

bool wide_word_search_available()
{
#if LABELMEX_WIDE_SEARCH
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

int32_t next_nonzero_word(const uint64_t* words, int32_t from, int32_t count, bool wide)
{
#if LABELMEX_WIDE_SEARCH
    if (wide) return next_nonzero_word_avx2(words, from, count);
#else
    (void)wide;
#endif
    return next_nonzero_word_portable(words, from, count);
}
