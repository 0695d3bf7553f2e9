// Bit planes of an M x N image, packed flat: bit i % 64 of word i / 64
// stands for pixel i (column-major index), so that a single row or column
// wastes no bits and a column's pixels run on through the words. Bits past
// the last pixel are 0.
//
// What a plane's word needs to know about the image's rows, and the spread
// of a word's pixels to their 4-neighbours, a word at a time.
#ifndef LABELMEX_MARKER_FLOOD_PIXEL_PLANES_H
#define LABELMEX_MARKER_FLOOD_PIXEL_PLANES_H

#include <cstdint>

struct pixel_planes_shape {
    int32_t M;      // rows
    int32_t count;  // pixels, M * N
    int32_t words;  // words of a plane
    // i / M as (i * multiplier) >> shift, exact for 0 <= i < 2^31: the
    // round-up method of Granlund and Montgomery with shift = 31 +
    // ceil(log2 M), so that multiplier <= 2^32 and the product stays
    // below 2^63.
    uint64_t multiplier;
    int shift;
    // Bits 0, M, 2M, ... below 64: the first-row pixels of a word that
    // starts at the top of a column.
    uint64_t column_starts;
};

// M, N >= 1 and M * N < 2^31. The word count is formed so that
// count + 63 cannot overflow.
inline pixel_planes_shape make_pixel_planes_shape(int32_t M, int32_t N)
{
    pixel_planes_shape s;
    s.M = M;
    s.count = M * N;
    s.words = s.count / 64 + (s.count % 64 != 0 ? 1 : 0);
    int bits = 0;
    while ((int64_t{1} << bits) < M) ++bits;
    s.shift = 31 + bits;
    s.multiplier = ((uint64_t{1} << s.shift) + static_cast<uint64_t>(M) - 1) / static_cast<uint64_t>(M);
    s.column_starts = 0;
    for (int64_t k = 0; k < 64; k += M) s.column_starts |= uint64_t{1} << k;
    return s;
}

// The row of pixel i, 0 <= i < 2^31.
inline int32_t row_of(const pixel_planes_shape& s, int32_t i)
{
    const auto column = static_cast<int32_t>((static_cast<uint64_t>(i) * s.multiplier) >> s.shift);
    return i - column * s.M;
}

// The bits of word w whose pixels lie in the first row and in the last row.
struct row_edges {
    uint64_t first;
    uint64_t last;
};

inline row_edges row_edges_of(const pixel_planes_shape& s, int32_t w)
{
    // Pixel 64w is in row `r`; the next first row is M - r pixels on (0 when
    // r is 0), the next last row M - 1 - r. Both patterns repeat every M
    // bits, as `column_starts` does.
    const int32_t r = row_of(s, w * 64);
    const int32_t to_first = r == 0 ? 0 : s.M - r;
    const int32_t to_last = s.M - 1 - r;
    return {to_first < 64 ? s.column_starts << to_first : 0, to_last < 64 ? s.column_starts << to_last : 0};
}

// Adds to `target` the 4-neighbours, inside the image, of the pixels
// `bits` of word w (whose row edges are `e`) that are set in `open` and,
// when Exclude, clear in `excluded`. A neighbour in the next or previous
// column lies M bits on or back, in the words M / 64 and M / 64 + 1 away;
// one in the next or previous row is the next or previous bit, unless the
// pixel is on that edge of its column.
template <bool Exclude>
inline void spread_to_neighbours(const pixel_planes_shape& s, int32_t w, uint64_t bits, row_edges e,
                                 uint64_t* target, const uint64_t* open, const uint64_t* excluded)
{
    auto add = [&](int32_t t, uint64_t x) { target[t] |= x & open[t] & (Exclude ? ~excluded[t] : ~uint64_t{0}); };
    const uint64_t with_next_row = bits & ~e.last;
    const uint64_t with_previous_row = bits & ~e.first;
    add(w, (with_next_row << 1) | (with_previous_row >> 1));
    if ((with_next_row >> 63) != 0 && w + 1 < s.words) add(w + 1, 1);
    if ((with_previous_row & 1) != 0 && w > 0) add(w - 1, uint64_t{1} << 63);

    // Pixels beyond the last column land past the last pixel, where `open`
    // has no bits; those before the first column land before word 0.
    const int32_t o = s.M / 64;
    const int b = s.M % 64;
    const int32_t ahead = s.words - w;  // written so that w + o cannot overflow
    if (b == 0) {
        if (o < ahead) add(w + o, bits);
        if (o <= w) add(w - o, bits);
        return;
    }
    if (o < ahead) add(w + o, bits << b);
    if (o + 1 < ahead) add(w + o + 1, bits >> (64 - b));
    if (o <= w) add(w - o, bits >> b);
    if (o + 1 <= w) add(w - o - 1, bits << (64 - b));
}

#endif
