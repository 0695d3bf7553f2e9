#ifndef LABELMEX_FRAGMENT_MERGE_LABEL_RUNS_H
#define LABELMEX_FRAGMENT_MERGE_LABEL_RUNS_H

#include <cstdint>
#include <cstring>

// The end of a run of equal values: the first index from `from` on, below
// `end`, whose value is not v, or `end` when there is none.
//
// Label images are mostly long runs of one label down a column, so eight
// values are compared at a time, as four pairs packed in 64 bits, and the
// first pair that differs is found from the four comparisons without a
// loop: a run's end then costs one mispredicted branch rather than two.
inline int32_t run_end(const int32_t* values, int32_t from, int32_t end, int32_t v)
{
    // The lowest set bit of each 4-bit value (0 is never looked up).
    static const int8_t lowest_bit[16] = {0, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};
    const uint64_t pair = static_cast<uint64_t>(static_cast<uint32_t>(v)) * 0x100000001u;
    while (end - from >= 8) {
        uint64_t a, b, c, d;
        std::memcpy(&a, values + from, sizeof a);
        std::memcpy(&b, values + from + 2, sizeof b);
        std::memcpy(&c, values + from + 4, sizeof c);
        std::memcpy(&d, values + from + 6, sizeof d);
        const unsigned differ = static_cast<unsigned>(a != pair) | static_cast<unsigned>(b != pair) << 1 |
                                static_cast<unsigned>(c != pair) << 2 | static_cast<unsigned>(d != pair) << 3;
        if (differ != 0) {
            const int32_t first = from + 2 * lowest_bit[differ];
            return first + (values[first] == v ? 1 : 0);
        }
        from += 8;
    }
    while (from < end && values[from] == v) ++from;
    return from;
}

#endif
