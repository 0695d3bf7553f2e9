#include "synthetic_regions.h"

#include <algorithm>
#include <deque>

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
    while (!frontier.empty()) {
        const int32_t i = frontier.front();
        frontier.pop_front();
        const int32_t r = i % M, c = i / M;
        const int32_t next[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
        for (const auto& rc : next) {
            if (rc[0] < 0 || rc[0] >= M || rc[1] < 0 || rc[1] >= N) continue;
            const int32_t j = rc[1] * M + rc[0];
            if (region[j] < 0) {
                region[j] = region[i];
                frontier.push_back(j);
            }
        }
    }
    return region;
}

}  // namespace reference
