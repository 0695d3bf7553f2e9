// The one plain flood fill of the tests and benchmarks: breadth-first over
// the 4-neighbours (or 8) of pixels of an M x N column-major image, every
// neighbour tested by position.
#ifndef LABELMEX_TESTS_FLOOD_FILL_H
#define LABELMEX_TESTS_FLOOD_FILL_H

#include <cstdint>
#include <deque>
#include <vector>

namespace reference {

// Visits the pixels of `frontier` first in, first out, each pixel's
// neighbours in the order above, below, left, right (then, for
// connectivity 8, the diagonals above left, below left, above right, below
// right); take(i, j) is asked about neighbour j of pixel i and returns
// true when it took j, which then joins the frontier.
template <typename Take>
void flood_fill(int32_t M, int32_t N, int connectivity, std::deque<int32_t>& frontier, Take take)
{
    static const int32_t steps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    while (!frontier.empty()) {
        const int32_t i = frontier.front();
        frontier.pop_front();
        const int32_t r = i % M, c = i / M;
        for (int k = 0; k < connectivity; ++k) {
            const int32_t nr = r + steps[k][0], nc = c + steps[k][1];
            if (nr < 0 || nr >= M || nc < 0 || nc >= N) continue;
            const int32_t j = nc * M + nr;
            if (take(i, j)) frontier.push_back(j);
        }
    }
}

// The pieces of an image: pixels of one non-zero value joined through
// neighbours of the same value, numbered 1, 2, ... in column-major order
// of their first pixel (as the host's labeller numbers them); 0 stays 0.
// `sizes`, when given, receives each piece's pixel count, indexed by its
// number (entry 0 unused).
std::vector<int32_t> label_pieces(const std::vector<int32_t>& image, int32_t M, int32_t N, int connectivity = 4,
                                  std::vector<int32_t>* sizes = nullptr);

}  // namespace reference

#endif
