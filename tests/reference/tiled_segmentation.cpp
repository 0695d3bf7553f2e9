/*
 * Draws a seeded label image of elliptical nuclei, some sharing an id with a distant one and some
 * with a small speck beyond their rim, then cuts it along tile seams. Nuclei are placed one after
 * another and later ones fill only background. All randomness comes from one generator, so adding,
 * dropping or moving a draw changes everything that follows for the same seed.
 */
#include "tiled_segmentation.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace reference {
namespace {

struct nucleus {
    double r, c;           // centre
    double height, width;  // half-axes
    int32_t id;
};

}  // namespace

tiled_image tiled_segmentation(uint32_t seed, int32_t M, int32_t N, int32_t nuclei, int32_t tile, double reused)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    tiled_image t;
    t.M = M;
    t.N = N;
    t.labels.assign(static_cast<std::size_t>(M) * N, 0);
    const double pi = std::acos(-1.0);
    // Solves nuclei * pi * radius^2 = 0.45 * M * N, with a floor of 2: ten nuclei in 100 x 100
    // pixels give about 12.
    const double radius = std::max(2.0, std::sqrt(0.45 * M * N / (nuclei * pi)));
    const double far = std::min(M, N) / 2.0;

    std::vector<nucleus> placed;
    for (int32_t k = 0; k < nuclei; ++k) {
        const double size = radius * (0.7 + 0.6 * unit(rng));
        // Braced initialisers are evaluated left to right, which fixes the order of these four
        // draws.
        nucleus n{unit(rng) * M, unit(rng) * N, size * (0.8 + 0.4 * unit(rng)), size * (0.8 + 0.4 * unit(rng)), 0};
        n.id = ++t.largest;
        // An id reused far apart: the nucleus takes the id of one drawn
        // before, and its own is not given.
        if (k > 0 && unit(rng) < reused) {
            // If ten draws find no nucleus at least half the shorter side away, the new id stays.
            for (int attempt = 0; attempt < 10; ++attempt) {
                const nucleus& other = placed[static_cast<std::size_t>(unit(rng) * static_cast<double>(placed.size()))];
                if (std::hypot(other.r - n.r, other.c - n.c) >= far) {
                    n.id = other.id;
                    // Hands the number back, so the next nucleus receives it.
                    --t.largest;
                    break;
                }
            }
        }
        const int32_t r0 = std::max(0, static_cast<int32_t>(n.r - n.height)),
                      r1 = std::min(M - 1, static_cast<int32_t>(n.r + n.height));
        const int32_t c0 = std::max(0, static_cast<int32_t>(n.c - n.width)),
                      c1 = std::min(N - 1, static_cast<int32_t>(n.c + n.width));
        for (int32_t c = c0; c <= c1; ++c) {
            for (int32_t r = r0; r <= r1; ++r) {
                const double dr = (r - n.r) / n.height, dc = (c - n.c) / n.width;
                int32_t& v = t.labels[static_cast<std::size_t>(c) * M + r];
                if (dr * dr + dc * dc <= 1 && v == 0) v = n.id;
            }
        }
        // About one nucleus in twenty gets a speck of 1 to 3 pixels down one column, starting 2 to
        // 5 pixels beyond the rim.
        if (unit(rng) < 1.0 / 20) {
            const double angle = 2 * pi * unit(rng), out = 2 + 3 * unit(rng);
            const int32_t r = static_cast<int32_t>(n.r + (n.height + out) * std::sin(angle));
            const int32_t c = static_cast<int32_t>(n.c + (n.width + out) * std::cos(angle));
            const int32_t pixels = 1 + static_cast<int32_t>(unit(rng) * 3);
            for (int32_t p = 0; p < pixels; ++p) {
                if (r + p >= 0 && r + p < M && c >= 0 && c < N) {
                    int32_t& v = t.labels[static_cast<std::size_t>(c) * M + r + p];
                    if (v == 0) v = n.id;
                }
            }
        }
        placed.push_back(n);
    }

    // The tiles' seams.
    for (int32_t c = 0; c < N; ++c) {
        for (int32_t r = 0; r < M; ++r) {
            // Seams come last so that they cut the nuclei and specks alike. With tile = 4, rows
            // and columns 4, 8 and so on are cleared, but not 0.
            if ((r > 0 && r % tile == 0) || (c > 0 && c % tile == 0)) t.labels[static_cast<std::size_t>(c) * M + r] = 0;
        }
    }
    return t;
}

}  // namespace reference
