#include "nonzero_words.h"

// The only processor-specific code of the plug-ins, with the check of the
// processor in processor_check.cpp.
#if LABELMEX_WIDE_SEARCH
#include <immintrin.h>
#endif

// Inlining the chunk test into the search loop matters for speed; only
// GCC and clang can be asked for it.
#if defined(__GNUC__)
#define LABELMEX_FLATTEN __attribute__((flatten))
#else
#define LABELMEX_FLATTEN
#endif

namespace {

constexpr int32_t chunk = words_per_chunk;

// Four accumulators, so that the ORs do not wait on each other.
bool chunk_is_zero_portable(const uint64_t* w)
{
    uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    for (int32_t k = 0; k < chunk; k += 4) {
        a0 |= w[k];
        a1 |= w[k + 1];
        a2 |= w[k + 2];
        a3 |= w[k + 3];
    }
    return (a0 | a1 | a2 | a3) == 0;
}

uint64_t word_mask_portable(const uint64_t* w, int32_t n)
{
    uint64_t mask = 0;
    for (int32_t j = 0; j < n; ++j) mask |= static_cast<uint64_t>(w[j] != 0) << j;
    return mask;
}

// The full chunks from `from` on, then the short last one, if any.
template <typename ChunkIsZero>
inline int32_t search(const uint64_t* words, int32_t from, int32_t count, ChunkIsZero chunk_is_zero)
{
    const int32_t full = count / chunk;
    for (int32_t k = from; k < full; ++k) {
        if (!chunk_is_zero(words + static_cast<int64_t>(k) * chunk)) return k;
    }
    if (from <= full && full < chunk_count(count) &&
        word_mask_portable(words + static_cast<int64_t>(full) * chunk, count - full * chunk) != 0) {
        return full;
    }
    return chunk_count(count);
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

// flatten puts the loops of `search` here, where the AVX2 test may be
// inlined.
__attribute__((target("avx2"), flatten)) int32_t next_nonzero_chunk_avx2(const uint64_t* words, int32_t from,
                                                                         int32_t count)
{
    return search(words, from, count, [](const uint64_t* w) { return chunk_is_zero_avx2(w); });
}

// Four words at a time: a compare with zero gives four bits.
__attribute__((target("avx2"))) uint64_t word_mask_avx2(const uint64_t* words)
{
    const auto* w = reinterpret_cast<const __m256i*>(words);
    const __m256i zero = _mm256_setzero_si256();
    uint64_t zeros = 0;
    for (int k = 0; k < chunk / 4; ++k) {
        const __m256i is_zero = _mm256_cmpeq_epi64(_mm256_loadu_si256(w + k), zero);
        zeros |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_castsi256_pd(is_zero))) << (4 * k);
    }
    return ~zeros;
}

// Eight labels and the 64 mask bytes at a time: a compare with zero gives
// a bit per pixel.
__attribute__((target("avx2"))) void pack_avx2(const int32_t* labels, const unsigned char* mask, int32_t words,
                                               uint64_t* labelled, uint64_t* open)
{
    const __m256i zero = _mm256_setzero_si256();
    for (int32_t w = 0; w < words; ++w) {
        const auto* l = reinterpret_cast<const __m256i*>(labels + static_cast<int64_t>(w) * 64);
        const auto* m = reinterpret_cast<const __m256i*>(mask + static_cast<int64_t>(w) * 64);
        uint64_t unlabelled = 0;
        for (int k = 0; k < 8; ++k) {
            const __m256i is_zero = _mm256_cmpeq_epi32(_mm256_loadu_si256(l + k), zero);
            unlabelled |= static_cast<uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(is_zero))) << (8 * k);
        }
        const auto outside_low =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(m), zero)));
        const auto outside_high =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(m + 1), zero)));
        const uint64_t outside = (static_cast<uint64_t>(outside_high) << 32) | outside_low;
        labelled[w] = ~unlabelled;
        open[w] = unlabelled & ~outside;
    }
}

#endif

void pack_portable(const int32_t* labels, const unsigned char* mask, int32_t words, uint64_t* labelled,
                   uint64_t* open)
{
    for (int32_t w = 0; w < words; ++w) {
        const int32_t* l = labels + static_cast<int64_t>(w) * 64;
        const unsigned char* m = mask + static_cast<int64_t>(w) * 64;
        uint64_t with_label = 0;
        uint64_t in_mask = 0;
        for (int32_t b = 0; b < 64; ++b) {
            with_label |= static_cast<uint64_t>(l[b] != 0) << b;
            in_mask |= static_cast<uint64_t>(m[b] != 0) << b;
        }
        labelled[w] = with_label;
        open[w] = ~with_label & in_mask;
    }
}

LABELMEX_FLATTEN int32_t next_nonzero_chunk_portable(const uint64_t* words, int32_t from, int32_t count)
{
    return search(words, from, count, [](const uint64_t* w) { return chunk_is_zero_portable(w); });
}

}  // namespace

int32_t next_nonzero_chunk(const uint64_t* words, int32_t from, int32_t count, bool wide)
{
#if LABELMEX_WIDE_SEARCH
    if (wide) return next_nonzero_chunk_avx2(words, from, count);
#else
    (void)wide;
#endif
    return next_nonzero_chunk_portable(words, from, count);
}

uint64_t nonzero_words_of_chunk(const uint64_t* words, int32_t k, int32_t count, bool wide)
{
    const uint64_t* w = words + static_cast<int64_t>(k) * chunk;
    const int32_t n = count - k * chunk < chunk ? count - k * chunk : chunk;
#if LABELMEX_WIDE_SEARCH
    if (wide && n == chunk) return word_mask_avx2(w);
#else
    (void)wide;
#endif
    return word_mask_portable(w, n);
}

void pack_labelled_and_open(const int32_t* labels, const unsigned char* mask, int32_t words, uint64_t* labelled,
                            uint64_t* open, bool wide)
{
#if LABELMEX_WIDE_SEARCH
    if (wide) {
        pack_avx2(labels, mask, words, labelled, open);
        return;
    }
#else
    (void)wide;
#endif
    pack_portable(labels, mask, words, labelled, open);
}
