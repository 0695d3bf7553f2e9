#include "benchmark_inputs.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <utility>

#include "flood_fill.h"

namespace benchmark_inputs {
namespace {

// Share of the grid's cells that survive the clipping (some fall wholly in
// the background, some keep too little): more seeds than labels wanted.
constexpr double kept_share = 0.89;
// The foreground is the pixels above this quantile of the noise field; the
// largest-piece clean-up then takes a little more.
constexpr double background_quantile = 0.28;
constexpr int32_t smallest_cell = 30;  // pixels
constexpr int32_t marker_radius = 3;

// Smooth value noise: random values on a lattice `spacing` pixels apart,
// blended with a smoothstep, plus a finer octave at half the amplitude.
std::vector<float> noise_field(std::mt19937_64& rng, int32_t M, int32_t N, double spacing)
{
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> field(static_cast<std::size_t>(M) * N, 0.0f);
    for (const auto& [step, amplitude] : {std::pair{spacing, 1.0f}, std::pair{spacing / 2, 0.5f}}) {
        const auto rows = static_cast<int32_t>(M / step) + 2, cols = static_cast<int32_t>(N / step) + 2;
        std::vector<float> lattice(static_cast<std::size_t>(rows) * cols);
        for (float& v : lattice) v = unit(rng);
        auto smooth = [](double t) { return t * t * (3 - 2 * t); };
        for (int32_t c = 0; c < N; ++c) {
            const double x = c / step;
            const auto x0 = static_cast<int32_t>(x);
            const double tx = smooth(x - x0);
            for (int32_t r = 0; r < M; ++r) {
                const double y = r / step;
                const auto y0 = static_cast<int32_t>(y);
                const double ty = smooth(y - y0);
                const float* l = &lattice[static_cast<std::size_t>(x0) * rows + y0];
                const double top = l[0] + (l[rows] - l[0]) * tx;
                const double bottom = l[1] + (l[rows + 1] - l[1]) * tx;
                field[static_cast<std::size_t>(c) * M + r] += amplitude * static_cast<float>(top + (bottom - top) * ty);
            }
        }
    }
    return field;
}

// Each pixel's nearest seed of a jittered g x g grid (one seed per grid
// square), 1-based. The nearest seed always lies in the 5 x 5 squares
// around the pixel's own square.
std::vector<int32_t> voronoi(std::mt19937_64& rng, int32_t M, int32_t N, int32_t g)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double sr = static_cast<double>(M) / g, sc = static_cast<double>(N) / g;
    std::vector<std::pair<double, double>> seed(static_cast<std::size_t>(g) * g);
    for (int32_t gc = 0; gc < g; ++gc) {
        for (int32_t gr = 0; gr < g; ++gr) seed[gc * g + gr] = {(gr + unit(rng)) * sr, (gc + unit(rng)) * sc};
    }
    std::vector<int32_t> cell(static_cast<std::size_t>(M) * N);
    for (int32_t c = 0; c < N; ++c) {
        const auto gc = static_cast<int32_t>(c / sc);
        for (int32_t r = 0; r < M; ++r) {
            const auto gr = static_cast<int32_t>(r / sr);
            double best = 1e300;
            int32_t nearest = 0;
            for (int32_t nc = std::max(gc - 2, 0); nc <= std::min(gc + 2, g - 1); ++nc) {
                for (int32_t nr = std::max(gr - 2, 0); nr <= std::min(gr + 2, g - 1); ++nr) {
                    const auto [sy, sx] = seed[nc * g + nr];
                    const double d = (sy - r) * (sy - r) + (sx - c) * (sx - c);
                    if (d < best) {
                        best = d;
                        nearest = nc * g + nr;
                    }
                }
            }
            cell[static_cast<std::size_t>(c) * M + r] = nearest + 1;
        }
    }
    return cell;
}

// 1. Voronoi cells of a g x g grid, clipped by the foreground.
std::vector<int32_t> clipped_cells(std::mt19937_64& rng, int32_t side, int32_t g)
{
    const int32_t M = side, N = side;
    const std::size_t count = static_cast<std::size_t>(M) * N;
    std::vector<int32_t> image = voronoi(rng, M, N, g);
    const std::vector<float> field = noise_field(rng, M, N, 2.5 * side / g);
    std::vector<float> sorted = field;
    const auto quantile = static_cast<std::ptrdiff_t>(background_quantile * static_cast<double>(count));
    std::nth_element(sorted.begin(), sorted.begin() + quantile, sorted.end());
    const float threshold = sorted[quantile];
    for (std::size_t i = 0; i < count; ++i) {
        if (field[i] < threshold) image[i] = 0;
    }
    return image;
}

// 2. Each cell keeps its largest piece; cells left too small go. 3. The
// surviving cells are numbered 1 .. label_count in random order, which is
// returned.
int32_t keep_and_number_cells(std::mt19937_64& rng, std::vector<int32_t>& image, int32_t side, int32_t g)
{
    std::vector<int32_t> piece_size;
    const std::vector<int32_t> piece = reference::label_pieces(image, side, side, 4, &piece_size);
    std::vector<int32_t> largest(static_cast<std::size_t>(g) * g + 1, 0);  // per cell, its largest piece
    for (std::size_t i = 0; i < image.size(); ++i) {
        const int32_t p = piece[i];
        if (p == 0) continue;
        int32_t& best = largest[image[i]];
        if (best == 0 || piece_size[p] > piece_size[best]) best = p;
    }
    for (std::size_t i = 0; i < image.size(); ++i) {
        const int32_t p = piece[i];
        if (p != 0 && (p != largest[image[i]] || piece_size[p] < smallest_cell)) image[i] = 0;
    }

    std::vector<int32_t> survivors;
    for (std::size_t cell = 1; cell < largest.size(); ++cell) {
        if (largest[cell] != 0 && piece_size[largest[cell]] >= smallest_cell) {
            survivors.push_back(static_cast<int32_t>(cell));
        }
    }
    std::shuffle(survivors.begin(), survivors.end(), rng);
    std::vector<int32_t> number(largest.size(), 0);
    for (std::size_t k = 0; k < survivors.size(); ++k) number[survivors[k]] = static_cast<int32_t>(k + 1);
    for (int32_t& v : image) v = number[v];
    return static_cast<int32_t>(survivors.size());
}

// The pixels of each label 1 .. label_count, in index order.
std::vector<std::vector<int32_t>> pixels_of_labels(const std::vector<int32_t>& image, int32_t label_count)
{
    std::vector<std::vector<int32_t>> pixels(label_count + 1);
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (image[i] != 0) pixels[image[i]].push_back(static_cast<int32_t>(i));
    }
    return pixels;
}

// 4. One label in ten cut into 2 to 11 slices by background lines across
// its bounding box, along rows or along columns.
void cut_labels(std::mt19937_64& rng, std::vector<int32_t>& image, int32_t side,
                const std::vector<std::vector<int32_t>>& pixels, int32_t label_count)
{
    const int32_t M = side;
    std::uniform_int_distribution<int32_t> slices(2, 11);
    std::bernoulli_distribution along_rows(0.5);
    for (int32_t L = 1; L <= label_count / 10; ++L) {  // labels are in random order already
        const bool rows = along_rows(rng);
        int32_t lo = side, hi = -1;
        for (int32_t i : pixels[L]) {
            const int32_t at = rows ? i % M : i / M;
            lo = std::min(lo, at);
            hi = std::max(hi, at);
        }
        const int32_t extent = hi - lo + 1;
        const int32_t n = std::min(slices(rng), (extent + 1) / 2);
        if (n < 2) continue;
        std::vector<char> cut(extent, 0);
        for (int32_t j = 1; j < n; ++j) cut[static_cast<int32_t>(std::lround(static_cast<double>(extent) * j / n))] = 1;
        for (int32_t i : pixels[L]) {
            if (cut[(rows ? i % M : i / M) - lo]) image[i] = 0;
        }
    }
}

// 5. What the cuts made: labels of several pieces, and pieces in all.
void count_pieces(const std::vector<int32_t>& image, int32_t side, cell_image& out)
{
    std::vector<int32_t> piece_size;
    const std::vector<int32_t> piece = reference::label_pieces(image, side, side, 4, &piece_size);
    out.pieces = static_cast<int32_t>(piece_size.size()) - 1;
    std::vector<int32_t> first_piece(out.label_count + 1, 0);
    std::vector<unsigned char> split(out.label_count + 1, 0);
    out.split_labels = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        const int32_t L = image[i];
        if (L == 0) continue;
        if (first_piece[L] == 0) {
            first_piece[L] = piece[i];
        } else if (first_piece[L] != piece[i] && split[L] == 0) {
            split[L] = 1;
            ++out.split_labels;
        }
    }
}

// 6. A marker disc at each cell's centroid, inside the cell; a cell whose
// centroid disc misses it gets its first pixel.
std::vector<int32_t> centroid_markers(const std::vector<int32_t>& image, int32_t side,
                                      const std::vector<std::vector<int32_t>>& pixels, int32_t label_count)
{
    const int32_t M = side, N = side;
    std::vector<int32_t> markers(image.size(), 0);
    for (int32_t L = 1; L <= label_count; ++L) {
        double sr = 0, sc = 0;
        int32_t kept = 0;
        for (int32_t i : pixels[L]) {
            if (image[i] != L) continue;
            const int32_t row = i % M, column = i / M;
            sr += row;
            sc += column;
            ++kept;
        }
        if (kept == 0) continue;
        const auto cr = static_cast<int32_t>(sr / kept), cc = static_cast<int32_t>(sc / kept);
        bool placed = false;
        for (int32_t c = std::max(cc - marker_radius, 0); c <= std::min(cc + marker_radius, N - 1); ++c) {
            for (int32_t r = std::max(cr - marker_radius, 0); r <= std::min(cr + marker_radius, M - 1); ++r) {
                const int32_t i = c * M + r;
                if ((r - cr) * (r - cr) + (c - cc) * (c - cc) <= marker_radius * marker_radius && image[i] == L) {
                    markers[i] = L;
                    placed = true;
                }
            }
        }
        if (placed) continue;
        for (int32_t i : pixels[L]) {
            if (image[i] == L) {
                markers[i] = L;
                break;
            }
        }
    }
    return markers;
}

}  // namespace

cell_image cells(int32_t side, int32_t labels, uint32_t seed)
{
    std::mt19937_64 rng(seed);
    cell_image out;
    out.M = out.N = side;
    const auto g = static_cast<int32_t>(std::ceil(std::sqrt(labels / kept_share)));
    std::vector<int32_t> image = clipped_cells(rng, side, g);
    out.label_count = keep_and_number_cells(rng, image, side, g);
    out.mask.resize(image.size());
    for (std::size_t i = 0; i < image.size(); ++i) out.mask[i] = image[i] != 0;
    const std::vector<std::vector<int32_t>> pixels = pixels_of_labels(image, out.label_count);
    cut_labels(rng, image, side, pixels, out.label_count);
    count_pieces(image, side, out);
    out.markers = centroid_markers(image, side, pixels, out.label_count);
    out.labels = std::move(image);
    return out;
}

flood_image flood_of(const cell_image& c)
{
    flood_image f{c.M, c.N, c.markers, c.mask, 0};
    f.passes = propagation_passes(f.markers, f.mask, f.M, f.N);
    return f;
}

flood_image maze(int32_t maze_side, int32_t room, uint32_t seed)
{
    // A perfect maze by depth-first carving: every room joined to the start
    // by exactly one path, long and winding.
    std::mt19937_64 rng(seed);
    const int32_t g = maze_side;
    std::vector<char> visited(static_cast<std::size_t>(g) * g, 0), east(visited.size(), 0), south(visited.size(), 0);
    std::vector<int32_t> stack{0};
    visited[0] = 1;
    while (!stack.empty()) {
        const int32_t room_at = stack.back();
        const int32_t gr = room_at % g, gc = room_at / g;
        int32_t options[4];
        int32_t n = 0;
        if (gc > 0 && !visited[room_at - g]) options[n++] = room_at - g;
        if (gr > 0 && !visited[room_at - 1]) options[n++] = room_at - 1;
        if (gr < g - 1 && !visited[room_at + 1]) options[n++] = room_at + 1;
        if (gc < g - 1 && !visited[room_at + g]) options[n++] = room_at + g;
        if (n == 0) {
            stack.pop_back();
            continue;
        }
        const int32_t next = options[std::uniform_int_distribution<int32_t>(0, n - 1)(rng)];
        if (next == room_at + g) east[room_at] = 1;
        if (next == room_at - g) east[next] = 1;
        if (next == room_at + 1) south[room_at] = 1;
        if (next == room_at - 1) south[next] = 1;
        visited[next] = 1;
        stack.push_back(next);
    }

    // Each room's top-left half-square is corridor, and so is the
    // half-square beside it (east) or below it (south) when the way is open.
    flood_image f;
    f.M = f.N = g * room;
    const int32_t M = f.M, half = room / 2;
    f.mask.assign(static_cast<std::size_t>(M) * M, 0);
    f.markers.assign(f.mask.size(), 0);
    auto open = [&](int32_t r0, int32_t c0) {
        for (int32_t c = c0; c < c0 + half; ++c) {
            for (int32_t r = r0; r < r0 + half; ++r) f.mask[static_cast<std::size_t>(c) * M + r] = 1;
        }
    };
    for (int32_t gc = 0; gc < g; ++gc) {
        for (int32_t gr = 0; gr < g; ++gr) {
            open(gr * room, gc * room);
            if (east[gc * g + gr]) open(gr * room, gc * room + half);
            if (south[gc * g + gr]) open(gr * room + half, gc * room);
        }
    }
    const int32_t far = (g - 1) * room + half - 1;
    f.markers[0] = 1;
    f.markers[static_cast<std::size_t>(far) * M + far] = 2;
    f.passes = propagation_passes(f.markers, f.mask, f.M, f.N);
    return f;
}

flood_image long_row(int32_t length)
{
    flood_image f{1, length, std::vector<int32_t>(length, 0), std::vector<unsigned char>(length, 1), 0};
    f.markers[0] = 1;
    f.passes = propagation_passes(f.markers, f.mask, f.M, f.N);
    return f;
}

std::vector<int32_t> all_distinct(int32_t M, int32_t N)
{
    std::vector<int32_t> image(static_cast<std::size_t>(M) * N);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<int32_t>(i + 1);
    return image;
}

int32_t propagation_passes(const std::vector<int32_t>& markers, const std::vector<unsigned char>& mask, int32_t M,
                           int32_t N)
{
    // Breadth-first steps from every marker pixel through unlabelled mask
    // pixels: a pixel is labelled in the pass numbered by its step distance.
    std::vector<int32_t> steps(markers.size(), -1);
    std::deque<int32_t> frontier;
    for (int32_t i = 0; i < M * N; ++i) {
        if (markers[i] != 0) {
            steps[i] = 0;
            frontier.push_back(i);
        }
    }
    int32_t farthest = 0;
    reference::flood_fill(M, N, 4, frontier, [&](int32_t i, int32_t j) {
        if (steps[j] >= 0 || !mask[j] || markers[j] != 0) return false;
        steps[j] = steps[i] + 1;
        farthest = std::max(farthest, steps[j]);
        return true;
    });
    return farthest + 1;
}

std::vector<cell_size> cell_sizes(bool small)
{
    if (small) return {{"cells_128", 128, 20}};
    return {{"cells_512", 512, 200}, {"cells_2048", 2048, 2000}, {"cells_4096", 4096, 20000}};
}

// Seed 4 draws a 64 x 64 maze whose farthest corridor pixel lies about
// 32,000 steps from both markers (seeds 1 to 30 range from 16,000 to
// 36,000).
maze_size maze_size_for(bool small) { return small ? maze_size{8, 32, 4} : maze_size{64, 32, 4}; }

int32_t long_row_length(bool small) { return small ? 1024 : 131072; }

int32_t all_distinct_side(bool small) { return small ? 100 : 2000; }

}  // namespace benchmark_inputs
