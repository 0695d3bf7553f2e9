#include "demo_sample.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace labelmex::pictures::demo_sample {
namespace {

struct cell {
    int r, c;
    double radius;
};

}  // namespace

sample make(unsigned seed)
{
    const int M = 360, N = 480;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);

    // Cell centres at least 15 pixels apart, radii from 7 to 11.
    std::vector<cell> cells;
    for (int attempt = 0; attempt < 20000 && cells.size() < 320; ++attempt) {
        const cell candidate{static_cast<int>(unit(rng) * M), static_cast<int>(unit(rng) * N), 7 + 4 * unit(rng)};
        bool clear = true;
        for (const cell& other : cells) {
            if (std::hypot(candidate.r - other.r, candidate.c - other.c) < 15) clear = false;
        }
        if (clear) cells.push_back(candidate);
    }

    sample s;
    s.cells = static_cast<int>(cells.size());
    s.labels = embedded_host::create_array(mxUINT16_CLASS, M, N);
    s.markers = embedded_host::create_array(mxUINT16_CLASS, M, N);
    s.mask = embedded_host::create_array(mxUINT8_CLASS, M, N);
    auto* labels = static_cast<uint16_t*>(mxGetData(s.labels.get()));
    auto* markers = static_cast<uint16_t*>(mxGetData(s.markers.get()));
    auto* mask = static_cast<uint8_t*>(mxGetData(s.mask.get()));

    // Each pixel joins the nearest centre when it lies within that cell's
    // radius, so touching cells meet along straight borders.
    for (int c = 0; c < N; ++c) {
        for (int r = 0; r < M; ++r) {
            double best = 1e9;
            int nearest = -1;
            for (std::size_t k = 0; k < cells.size(); ++k) {
                const double d = std::hypot(r - cells[k].r, c - cells[k].c);
                if (d < best) {
                    best = d;
                    nearest = static_cast<int>(k);
                }
            }
            if (nearest >= 0 && best < cells[nearest].radius) {
                labels[c * M + r] = static_cast<uint16_t>(nearest + 1);
                mask[c * M + r] = 255;
            }
        }
    }

    // Splits, as segmentation leaves them: in one cell in ten a stray patch
    // of the label of a neighbour, and in another one in ten a background
    // cut that leaves a sliver apart.
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const cell& here = cells[k];
        const int roll = static_cast<int>(unit(rng) * 10);
        if (roll == 0 && k > 0) {
            const auto other = static_cast<uint16_t>(k);  // the label of cell k - 1
            for (int dr = 2; dr <= 3; ++dr) {
                for (int dc = 2; dc <= 3; ++dc) {
                    const int r = here.r + dr, c = here.c + dc;
                    if (r < M && c < N && labels[c * M + r] == k + 1) labels[c * M + r] = other;
                }
            }
            ++s.split;
        } else if (roll == 1) {
            const int c = here.c + static_cast<int>(here.radius) - 3;
            for (int r = here.r - 12; r <= here.r + 12; ++r) {
                if (r >= 0 && r < M && c >= 0 && c < N && labels[c * M + r] == k + 1) {
                    labels[c * M + r] = 0;
                    mask[c * M + r] = 0;
                }
            }
            ++s.split;
        }
        // The marker: a 3 x 3 seed at the centre.
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                const int r = here.r + dr, c = here.c + dc;
                if (r >= 0 && r < M && c >= 0 && c < N) markers[c * M + r] = static_cast<uint16_t>(k + 1);
            }
        }
    }
    return s;
}

}  // namespace labelmex::pictures::demo_sample
