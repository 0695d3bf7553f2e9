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

constexpr int M = 360, N = 480;

// The sample's three images as the drawing fills them, column-major.
struct canvas {
    uint16_t* labels;
    uint16_t* markers;
    uint8_t* mask;
};

// Cell centres at least 15 pixels apart, radii from 7 to 11.
std::vector<cell> place_cells(std::mt19937& rng, std::uniform_real_distribution<double>& unit)
{
    std::vector<cell> cells;
    for (int attempt = 0; attempt < 20000 && cells.size() < 320; ++attempt) {
        const cell candidate{static_cast<int>(unit(rng) * M), static_cast<int>(unit(rng) * N), 7 + 4 * unit(rng)};
        bool clear = true;
        for (const cell& other : cells) {
            if (std::hypot(candidate.r - other.r, candidate.c - other.c) < 15) clear = false;
        }
        if (clear) cells.push_back(candidate);
    }
    return cells;
}

// Each pixel joins the nearest centre when it lies within that cell's
// radius, so touching cells meet along straight borders.
void draw_cells(const std::vector<cell>& cells, const canvas& out)
{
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
                out.labels[c * M + r] = static_cast<uint16_t>(nearest + 1);
                out.mask[c * M + r] = 255;
            }
        }
    }
}

// Splits cell k (label k + 1) as segmentation leaves them, by `roll` of
// 0 to 9: for 0 a stray patch of the label of a neighbour, for 1 a
// background cut that leaves a sliver apart.
void split_cell(const std::vector<cell>& cells, std::size_t k, int roll, const canvas& out)
{
    const cell& here = cells[k];
    if (roll == 0 && k > 0) {
        const auto other = static_cast<uint16_t>(k);  // the label of cell k - 1
        for (int dr = 2; dr <= 3; ++dr) {
            for (int dc = 2; dc <= 3; ++dc) {
                const int r = here.r + dr, c = here.c + dc;
                if (r < M && c < N && out.labels[c * M + r] == k + 1) out.labels[c * M + r] = other;
            }
        }
        return;
    }
    if (roll == 1) {
        const int c = here.c + static_cast<int>(here.radius) - 3;
        for (int r = here.r - 12; r <= here.r + 12; ++r) {
            if (r >= 0 && r < M && c >= 0 && c < N && out.labels[c * M + r] == k + 1) {
                out.labels[c * M + r] = 0;
                out.mask[c * M + r] = 0;
            }
        }
    }
}

// The marker of cell k: a 3 x 3 seed at the centre.
void mark_cell(const std::vector<cell>& cells, std::size_t k, const canvas& out)
{
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            const int r = cells[k].r + dr, c = cells[k].c + dc;
            if (r >= 0 && r < M && c >= 0 && c < N) out.markers[c * M + r] = static_cast<uint16_t>(k + 1);
        }
    }
}

}  // namespace

sample make(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<cell> cells = place_cells(rng, unit);

    sample s;
    s.labels = embedded_host::create_array(mxUINT16_CLASS, M, N);
    s.markers = embedded_host::create_array(mxUINT16_CLASS, M, N);
    s.mask = embedded_host::create_array(mxUINT8_CLASS, M, N);
    const canvas out{static_cast<uint16_t*>(mxGetData(s.labels.get())),
                     static_cast<uint16_t*>(mxGetData(s.markers.get())), static_cast<uint8_t*>(mxGetData(s.mask.get()))};
    draw_cells(cells, out);
    // One cell in ten gets a stray patch, another one in ten a cut (which
    // may leave it whole: what the command measures is what counts).
    for (std::size_t k = 0; k < cells.size(); ++k) {
        split_cell(cells, k, static_cast<int>(unit(rng) * 10), out);
        mark_cell(cells, k, out);
    }
    return s;
}

}  // namespace labelmex::pictures::demo_sample
