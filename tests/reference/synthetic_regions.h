// Seeded synthetic images for the differential test and the benchmarks.
#ifndef LABELMEX_TESTS_SYNTHETIC_REGIONS_H
#define LABELMEX_TESTS_SYNTHETIC_REGIONS_H

#include <cstdint>
#include <random>
#include <vector>

namespace reference {

// Splits the M x N image into `regions` (at most M*N) 4-connected,
// blob-shaped regions grown breadth-first from random seeds; returns each
// pixel's region, 0 to regions - 1, column-major.
std::vector<int32_t> grow_regions(std::mt19937_64& rng, int32_t M, int32_t N, int32_t regions);

}  // namespace reference

#endif
