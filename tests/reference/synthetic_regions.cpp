/*
 * Shuffles the pixel indices, takes the first ones as distinct seeds, and floods from all seeds at
 * once so that the regions grow at the same pace.
 */
#include "synthetic_regions.h"

#include <algorithm>
#include <deque>

#include "flood_fill.h"

namespace reference {

std::vector<int32_t> grow_regions(std::mt19937_64& rng, int32_t M, int32_t N, int32_t regions)
{
    const int32_t count = M * N;
    std::vector<int32_t> pixels(count);
    for (int32_t i = 0; i < count; ++i) pixels[i] = i;
    std::shuffle(pixels.begin(), pixels.end(), rng);
    std::vector<int32_t> region(count, -1);
    std::deque<int32_t> frontier;
    for (int32_t k = 0; k < regions; ++k) {
        region[pixels[k]] = k;
        frontier.push_back(pixels[k]);
    }
    flood_fill(M, N, 4, frontier, [&](int32_t i, int32_t j) {
        // The first region to arrive keeps the pixel.
        if (region[j] >= 0) return false;
        region[j] = region[i];
        return true;
    });
    return region;
}

}  // namespace reference
