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

// Fragment repair of a non-negative label image, pieces numbered in
// column-major order of their first pixel.
std::vector<int32_t> repair(const std::vector<int32_t>& image, int32_t M, int32_t N);

}  // namespace reference

#endif
