/*
 * Scans pixels in column-major order and floods from each one not yet labelled, so a piece takes
 * its number at its first pixel and the piece array doubles as the visited mark.
 */
#include "flood_fill.h"

namespace reference {

std::vector<int32_t> label_pieces(const std::vector<int32_t>& image, int32_t M, int32_t N, int connectivity,
                                  std::vector<int32_t>* sizes)
{
    std::vector<int32_t> piece(image.size(), 0);
    if (sizes != nullptr) sizes->assign(1, 0);
    int32_t pieces = 0;
    std::deque<int32_t> frontier;
    for (int32_t start = 0; start < M * N; ++start) {
        if (image[start] == 0 || piece[start] != 0) continue;
        piece[start] = ++pieces;
        int32_t size = 1;
        frontier.push_back(start);
        flood_fill(M, N, connectivity, frontier, [&](int32_t i, int32_t j) {
            // Marking j as it is taken keeps it from being queued or counted in size twice.
            if (image[j] != image[i] || piece[j] != 0) return false;
            piece[j] = pieces;
            ++size;
            return true;
        });
        if (sizes != nullptr) sizes->push_back(size);
    }
    return piece;
}

}  // namespace reference
