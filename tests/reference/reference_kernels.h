// The two plug-ins' rules written the plain way, with standard containers,
// a division per pixel and every neighbour tested by position: oracles for
// the tests and baselines for the benchmarks.
#ifndef LABELMEX_TESTS_REFERENCE_KERNELS_H
#define LABELMEX_TESTS_REFERENCE_KERNELS_H

#include <cstdint>
#include <vector>

namespace reference {

// Marker propagation: `grown` holds the markers on entry and the grown
// labels on return; `distance` receives the pass numbers (+inf, NaN).
void flood(std::vector<int32_t>& grown, std::vector<double>& distance, const std::vector<unsigned char>& mask,
           int32_t M, int32_t N);

// What the repair decided for one smaller piece of a split label: the
// label it went to (0: cleared) and the contact count with that label, the
// largest of any label at the time.
struct piece_decision {
    int32_t label = 0;
    int32_t first = 0;  // its first pixel in column order
    int32_t pixels = 0;
    int32_t target = 0;
    int32_t contacts = 0;
};

// Fragment repair of a non-negative label image, pieces numbered in
// column-major order of their first pixel. `decisions`, when given,
// receives one entry per rewritten piece, by label, then by first pixel.
std::vector<int32_t> repair(const std::vector<int32_t>& image, int32_t M, int32_t N,
                            std::vector<piece_decision>* decisions = nullptr);

}  // namespace reference

#endif
