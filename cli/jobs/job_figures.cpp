#include "job_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "label_values.h"

namespace labelmex::jobs {
namespace {

// Union-find over pixel indices with path halving.
int64_t root(std::vector<int64_t>& parent, int64_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

}  // namespace

std::vector<figure> fragment_merge_figures(const mxArray* before, const mxArray* after)
{
    const int64_t rows = static_cast<int64_t>(mxGetM(before)), cols = static_cast<int64_t>(mxGetN(before));
    const int64_t count = rows * cols;
    const int32_t* out = static_cast<const int32_t*>(mxGetData(after));
    std::vector<int32_t> in(static_cast<std::size_t>(count));
    long long changed = 0;
    for (int64_t i = 0; i < count; ++i) {
        in[i] = files::label_values::at(before, static_cast<std::size_t>(i));
        changed += in[i] != out[i];
    }

    // Pieces: 4-connected runs of one non-zero value (column-major, so the
    // row neighbour is i - 1 and the column neighbour i - rows).
    std::vector<int64_t> parent(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) parent[i] = i;
    for (int64_t c = 0; c < cols; ++c) {
        for (int64_t r = 0; r < rows; ++r) {
            const int64_t i = c * rows + r;
            if (in[i] == 0) continue;
            if (r > 0 && in[i - 1] == in[i]) parent[root(parent, i)] = root(parent, i - 1);
            if (c > 0 && in[i - rows] == in[i]) parent[root(parent, i)] = root(parent, i - rows);
        }
    }
    std::unordered_map<int32_t, long long> pieces_of;
    std::vector<int64_t> piece_roots;
    for (int64_t i = 0; i < count; ++i) {
        if (in[i] != 0 && root(parent, i) == i) {
            ++pieces_of[in[i]];
            piece_roots.push_back(i);
        }
    }
    long long split = 0, merged = 0, cleared = 0;
    for (const auto& [label, n] : pieces_of) split += n > 1;
    // The repair rewrites each smaller piece as a whole, so one pixel tells
    // its fate: still the label (kept), 0 (cleared) or another label.
    for (int64_t i : piece_roots) {
        if (pieces_of[in[i]] < 2 || out[i] == in[i]) continue;
        if (out[i] == 0) ++cleared; else ++merged;
    }
    return {{"labels", "labels", static_cast<long long>(pieces_of.size())},
            {"split_labels", "split", split},
            {"pieces_merged", "pieces merged", merged},
            {"pieces_cleared", "pieces cleared", cleared},
            {"pixels_changed", "pixels changed", changed}};
}

std::vector<figure> marker_flood_figures(const mxArray* markers, const mxArray* mask, const mxArray* labels,
                                         const mxArray* distance)
{
    const std::size_t count = mxGetM(markers) * mxGetN(markers);
    const mxLogical* inside = mxGetLogicals(mask);
    const int32_t* grown = static_cast<const int32_t*>(mxGetData(labels));
    const double* steps = distance != nullptr ? mxGetPr(distance) : nullptr;
    long long reached = 0, unreached = 0;
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (files::label_values::at(markers, i) != 0) continue;
        if (grown[i] != 0) ++reached; else unreached += inside[i] != 0;
        if (steps != nullptr && std::isfinite(steps[i]) && steps[i] > largest) largest = steps[i];
    }
    std::vector<figure> f = {{"pixels_grown", "pixels grown", reached},
                             {"mask_pixels_unreached", "mask pixels unreached", unreached}};
    if (steps != nullptr) f.push_back({"largest_distance", "largest distance", static_cast<long long>(largest)});
    return f;
}

void add_page(std::vector<figure>& file, const std::vector<figure>& page)
{
    if (file.empty()) {
        file = page;
        return;
    }
    for (std::size_t k = 0; k < file.size() && k < page.size(); ++k) {
        if (std::string(file[k].key) == "largest_distance") {
            file[k].value = std::max(file[k].value, page[k].value);
        } else {
            file[k].value += page[k].value;
        }
    }
}

}  // namespace labelmex::jobs
