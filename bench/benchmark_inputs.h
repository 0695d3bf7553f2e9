// The benchmark inputs, seeded, so that the Google Benchmark and the
// comparison with other tools (through the files write_benchmark_inputs
// makes) measure the same images. All images are column-major, like the
// plug-ins' label images.
#ifndef LABELMEX_BENCH_BENCHMARK_INPUTS_H
#define LABELMEX_BENCH_BENCHMARK_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace benchmark_inputs {

// A cell-like segmentation: Voronoi cells clipped by a smooth foreground of
// about 70 % of the image, each cell one 4-connected region except about
// one label in ten, which straight background cuts split into 2 to 11
// pieces. Markers are small discs at the cell centres, inside their cells;
// the mask is the foreground, the cells before the cuts.
struct cell_image {
    int32_t M = 0, N = 0;
    std::vector<int32_t> labels;      // 1 .. label_count, 0 background
    std::vector<int32_t> markers;     // each cell's disc carries its label
    std::vector<unsigned char> mask;  // 1 on the foreground
    int32_t label_count = 0;
    int32_t split_labels = 0;         // labels of two or more pieces
    int32_t pieces = 0;               // pieces of all labels together
};
cell_image cells(int32_t side, int32_t labels, uint32_t seed);

// A marker image and a mask for propagation, with the number of passes the
// propagation makes (every pass examines the whole image, and the last one
// finds nothing left to grow).
struct flood_image {
    int32_t M = 0, N = 0;
    std::vector<int32_t> markers;
    std::vector<unsigned char> mask;
    int32_t passes = 0;
};
flood_image flood_of(const cell_image& c);

// A perfect maze of `maze_side` x `maze_side` rooms drawn with `room`
// pixels per room: corridors and walls `room` / 2 wide, so the corridors
// form one 4-connected tree. Markers 1 and 2 in the top-left and
// bottom-right rooms; the corridors are the mask.
flood_image maze(int32_t maze_side, int32_t room, uint32_t seed);

// One row of `length` mask pixels with marker 1 at its first pixel: a pass
// per pixel.
flood_image long_row(int32_t length);

// M x N image in which every pixel is its own label, numbered 1 .. M*N in
// scan (column-major) order.
std::vector<int32_t> all_distinct(int32_t M, int32_t N);

// Passes propagate_markers makes on these markers and this mask: one more
// than the largest step distance of a reached pixel.
int32_t propagation_passes(const std::vector<int32_t>& markers, const std::vector<unsigned char>& mask,
                           int32_t M, int32_t N);

// The sizes the benchmarks and the comparison use, and the small ones that
// CTest runs once.
struct cell_size {
    const char* name;
    int32_t side, labels;
};
std::vector<cell_size> cell_sizes(bool small);
struct maze_size {
    int32_t maze_side, room;
    uint32_t seed;
};
maze_size maze_size_for(bool small);
int32_t long_row_length(bool small);
int32_t all_distinct_side(bool small);

}  // namespace benchmark_inputs

#endif
