// The bit-plane arithmetic of the propagation on its own, against plain
// division and plain neighbour tests: the search for set words, rows and
// row edges of a word, and the spread of a word's pixels to their
// neighbours. Shapes at the plug-ins' size limit are covered here, where
// a full call would need many GiB.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "nonzero_words.h"
#include "pixel_planes.h"

namespace {

// Expected answers come from a plain scan over the words. Both searches must agree with it for
// each start and chunk, in the portable form and, where available, the wide one.
TEST(NonzeroWords, ChunksAndTheirWordsAreFoundFromEveryStart)
{
    std::mt19937 rng(64);
    std::vector<bool> forms = {false};
    if (wide_word_search_available()) forms.push_back(true);
    // The first 200 rounds use their own number as the length, so 0 to 199 words are each tried
    // once, the empty list included.
    for (int round = 0; round < 300; ++round) {
        // Lengths around the 64-word chunks, the last one short or full.
        const int32_t count = round < 200 ? round : std::uniform_int_distribution<int32_t>(0, 1000)(rng);
        std::vector<uint64_t> words(static_cast<std::size_t>(count) + 1, 0);
        // At most about two words in a full chunk are nonzero on average (0.03 * 64), which leaves
        // many chunks empty for the search to pass over.
        const double density = std::uniform_real_distribution<double>(0.0, 0.03)(rng);
        for (int32_t k = 0; k < count; ++k) {
            // A single bit at a random place: a search that tested only part of a word would miss
            // some of these.
            if (std::bernoulli_distribution(density)(rng)) words[k] = uint64_t{1} << (rng() % 64);
        }
        words[count] = ~uint64_t{0};  // past the end: never reported
        // Rounds up: 0 words give 0 chunks, 64 give 1 and 65 give 2.
        const int32_t chunks = (count + 63) / 64;
        ASSERT_EQ(chunk_count(count), chunks);
        // The start may equal the number of chunks. Nothing is left to search then, and the
        // expected result is that same number, as it is whenever no later chunk holds a set word.
        for (int32_t from = 0; from <= chunks; ++from) {
            int32_t expected = from;
            auto holds = [&](int32_t k) {
                for (int32_t w = k * 64; w < count && w < k * 64 + 64; ++w) {
                    if (words[w] != 0) return true;
                }
                return false;
            };
            while (expected < chunks && !holds(expected)) ++expected;
            for (bool wide : forms) {
                ASSERT_EQ(next_nonzero_chunk(words.data(), from, count, wide), expected)
                    << "count " << count << ", from chunk " << from << (wide ? ", AVX2" : ", portable");
            }
        }
        for (int32_t k = 0; k < chunks; ++k) {
            uint64_t expected = 0;
            // Bits for words past the end stay 0. With 70 words, chunk 1 can set only bits 0 to 5,
            // and the filled word at index 70 would show up as a wrong bit 6.
            for (int32_t j = 0; j < 64 && k * 64 + j < count; ++j) {
                expected |= static_cast<uint64_t>(words[k * 64 + j] != 0) << j;
            }
            for (bool wide : forms) {
                ASSERT_EQ(nonzero_words_of_chunk(words.data(), k, count, wide), expected)
                    << "count " << count << ", chunk " << k << (wide ? ", AVX2" : ", portable");
            }
        }
    }
}

TEST(NonzeroWords, LowestSetBit)
{
    for (int b = 0; b < 64; ++b) {
        EXPECT_EQ(lowest_set_bit(uint64_t{1} << b), b);
        // All bits from b upwards are set here, so the higher ones must not affect the answer.
        // Zero, which has no lowest bit, is never passed.
        EXPECT_EQ(lowest_set_bit(~uint64_t{0} << b), b);
    }
}

TEST(NonzeroWords, StartPlanesTellLabelledPixelsAndOpenOnes)
{
    // Labels of every kind (negative, extreme, 0) and mask bytes other than
    // 1, in words with no, some and every pixel of each kind; the bits past
    // the last word must stay untouched.
    std::mt19937 rng(65);
    std::vector<bool> forms = {false};
    if (wide_word_search_available()) forms.push_back(true);
    // The two leading zeros make 0 more frequent in mixed words and leave seven nonzero values
    // from index 2 on, which kind 1 draws from. 256 and 65536 have a zero low byte, and INT32_MIN
    // has only its sign bit set, so a test of the low byte or for positive values would fail.
    const std::vector<int32_t> values = {0, 0, 1, -1, 7, INT32_MIN, INT32_MAX, 256, 65536};
    const int32_t words = 40;
    std::vector<int32_t> labels(std::size_t{words} * 64);
    std::vector<unsigned char> mask(std::size_t{words} * 64);
    for (int32_t w = 0; w < words; ++w) {
        const int kind = w % 5;  // 0: all 0, 1: none 0, 2-4: mixed
        for (int32_t b = 0; b < 64; ++b) {
            const int32_t i = w * 64 + b;
            labels[i] = kind == 0 ? 0 : kind == 1 ? values[2 + rng() % 7] : values[rng() % values.size()];
            mask[i] = kind == 3 ? 0 : kind == 4 ? 255 : static_cast<unsigned char>(rng() % 3 == 0 ? 0 : rng() % 256 | 1);
        }
    }
    for (bool wide : forms) {
        // One word more than the call may write, as a guard. The fill also shows that the output
        // words are overwritten, not merged with what they held.
        std::vector<uint64_t> labelled(words + 1, 0x5a5a5a5a5a5a5a5a);
        std::vector<uint64_t> open(words + 1, 0x5a5a5a5a5a5a5a5a);
        pack_labelled_and_open(labels.data(), mask.data(), words, labelled.data(), open.data(), wide);
        for (int32_t w = 0; w < words; ++w) {
            uint64_t expected_labelled = 0;
            uint64_t expected_open = 0;
            for (int32_t b = 0; b < 64; ++b) {
                const int32_t i = w * 64 + b;
                expected_labelled |= static_cast<uint64_t>(labels[i] != 0) << b;
                // A label takes precedence over the mask, so no pixel is in both planes; one with
                // label 0 and mask 0 is in neither.
                expected_open |= static_cast<uint64_t>(labels[i] == 0 && mask[i] != 0) << b;
            }
            EXPECT_EQ(labelled[w], expected_labelled) << "word " << w << (wide ? ", AVX2" : ", portable");
            EXPECT_EQ(open[w], expected_open) << "word " << w << (wide ? ", AVX2" : ", portable");
        }
        EXPECT_EQ(labelled[words], 0x5a5a5a5a5a5a5a5au) << (wide ? "AVX2" : "portable");
        EXPECT_EQ(open[words], 0x5a5a5a5a5a5a5a5au) << (wide ? "AVX2" : "portable");
    }
}

// Row heights around word edges, and the largest ones, each with as many
// columns as fit below 2^31 pixels.
const std::vector<int32_t> heights = {1,         2,         3,          63,         64,         65,
                                      100,       2048,      2049,       46340,      65536,      1073741823,
                                      1073741824, 1073741825, 2147483646, 2147483647};

TEST(PixelPlanes, WordsRowsAndRowEdgesAgreeWithDivision)
{
    std::mt19937 rng(2147483);
    for (int32_t M : heights) {
        // The largest column count that keeps M * N within int32_t: 32767 for 65536 rows, 2 for
        // 1073741823, and 1 for anything taller.
        const int32_t N = INT32_MAX / M;
        const pixel_planes_shape s = make_pixel_planes_shape(M, N);
        // 64 bits are needed for the rounding below: with M = 1 the count is 2147483647, and
        // adding 63 would overflow int32_t.
        const int64_t count = static_cast<int64_t>(M) * N;
        ASSERT_EQ(s.count, count) << M;
        ASSERT_EQ(s.words, (count + 63) / 64) << M;

        // Besides random pixels, the ends of the image, the last row of the first column and the
        // first row of the last column.
        std::vector<int32_t> pixels = {0, 1, M - 1, static_cast<int32_t>(count - 1), static_cast<int32_t>(count - M)};
        for (int k = 0; k < 2000; ++k) pixels.push_back(std::uniform_int_distribution<int32_t>(0, s.count - 1)(rng));
        for (int32_t i : pixels) ASSERT_EQ(row_of(s, i), i % M) << "M " << M << ", pixel " << i;

        std::vector<int32_t> words = {0, s.words - 1, s.words / 2};
        for (int k = 0; k < 300; ++k) words.push_back(std::uniform_int_distribution<int32_t>(0, s.words - 1)(rng));
        for (int32_t w : words) {
            // The edge pattern is expected to run on past the last pixel. For M = 100 the image
            // ends at bit 16 of its last word, yet that bit must still be marked as a first row,
            // since 2147483600 % 100 is 0.
            const row_edges e = row_edges_of(s, w);
            for (int b = 0; b < 64; ++b) {
                const int64_t i = static_cast<int64_t>(w) * 64 + b;
                const bool first = i % M == 0;
                const bool last = i % M == M - 1;
                ASSERT_EQ(((e.first >> b) & 1) != 0, first) << "M " << M << ", pixel " << i;
                ASSERT_EQ(((e.last >> b) & 1) != 0, last) << "M " << M << ", pixel " << i;
            }
        }
    }
}

TEST(PixelPlanes, SpreadReachesTheNeighboursInsideTheImageThatAreOpen)
{
    std::mt19937 rng(4);
    for (int round = 0; round < 300; ++round) {
        // Heights 1 to 64 each come up once: short columns put several row edges in one word, and
        // 64 lines columns up with words. Later rounds also draw heights where a side neighbour
        // lies words away.
        const int32_t M = round < 64 ? round + 1 : std::uniform_int_distribution<int32_t>(1, 200)(rng);
        const int32_t N = std::uniform_int_distribution<int32_t>(1, 12)(rng);
        const pixel_planes_shape s = make_pixel_planes_shape(M, N);
        std::vector<uint64_t> open(s.words, 0), excluded(s.words, 0);
        for (int32_t i = 0; i < s.count; ++i) {
            if (std::bernoulli_distribution(0.8)(rng)) open[i >> 6] |= uint64_t{1} << (i & 63);
            if (std::bernoulli_distribution(0.1)(rng)) excluded[i >> 6] |= uint64_t{1} << (i & 63);
        }
        const int32_t w = std::uniform_int_distribution<int32_t>(0, s.words - 1)(rng);
        uint64_t bits = rng() | (static_cast<uint64_t>(rng()) << 32);
        // Drops bits beyond the last pixel: 70 pixels leave bits 0 to 5 of word 1. A full last
        // word must skip this, as the mask would come out as 0 and clear everything.
        if (w == s.words - 1 && s.count % 64 != 0) bits &= (uint64_t{1} << (s.count % 64)) - 1;

        for (bool exclude : {false, true}) {
            std::vector<uint64_t> target(s.words, 0);
            if (exclude) {
                spread_to_neighbours<true>(s, w, bits, row_edges_of(s, w), target.data(), open.data(), excluded.data());
            } else {
                // The form without exclusion gets a null plane, so it has to work without reading
                // one.
                spread_to_neighbours<false>(s, w, bits, row_edges_of(s, w), target.data(), open.data(), nullptr);
            }
            std::vector<uint64_t> expected(s.words, 0);
            auto is = [](const std::vector<uint64_t>& p, int32_t i) { return ((p[i >> 6] >> (i & 63)) & 1) != 0; };
            for (int b = 0; b < 64; ++b) {
                if (((bits >> b) & 1) == 0) continue;
                const int32_t i = w * 64 + b;
                const int32_t r = i % M, c = i / M;
                const int32_t next[4][2] = {{r, c - 1}, {r - 1, c}, {r + 1, c}, {r, c + 1}};
                for (const auto& rc : next) {
                    // Row and column are checked separately because an index alone hides the edge:
                    // with M = 5, the pixel after 4 is 5, which is row 0 of the next column and no
                    // neighbour.
                    if (rc[0] < 0 || rc[0] >= M || rc[1] < 0 || rc[1] >= N) continue;
                    const int32_t q = rc[1] * M + rc[0];
                    if (is(open, q) && !(exclude && is(excluded, q))) expected[q >> 6] |= uint64_t{1} << (q & 63);
                }
            }
            // Compares the whole plane, so a stray bit in any word fails too.
            ASSERT_EQ(target, expected) << M << " x " << N << ", word " << w << (exclude ? ", excluding" : "");
        }
    }
}

}  // namespace
