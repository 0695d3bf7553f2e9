// Label images as a tiled segmentation of nuclei leaves them, for the tests
// of the command's change table and --keep-cleared and for the benchmarks.
#ifndef LABELMEX_TESTS_TILED_SEGMENTATION_H
#define LABELMEX_TESTS_TILED_SEGMENTATION_H

#include <cstdint>
#include <vector>

namespace reference {

struct tiled_image {
    int32_t M = 0, N = 0;
    std::vector<int32_t> labels;  // column-major, 0 background
    int32_t largest = 0;          // the largest id given
};

// An M x N image of about `nuclei` nuclei (ellipses covering some 45 % of
// it, those drawn later filling around those drawn before, so that
// neighbours touch), segmented tile by tile in `tile` x `tile` tiles: every
// row and column at a multiple of `tile` is a seam of background, which
// cuts each nucleus across it into pieces of one id, the smaller of which
// often touch no other label. A share `reused` of the ids (one in thirty
// by default) is given a second time, to a nucleus at least half the image
// away, whose window then covers much of the image; about one nucleus in
// twenty has a speck of noise (one to three pixels of its id) a few pixels
// off its border. Seeded: the same arguments give the same image.
tiled_image tiled_segmentation(uint32_t seed, int32_t M, int32_t N, int32_t nuclei, int32_t tile,
                               double reused = 1.0 / 30);

}  // namespace reference

#endif
