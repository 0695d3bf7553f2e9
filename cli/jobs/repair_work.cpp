#include "repair_work.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <unordered_map>
#include <vector>

#include "label_image.h"
#include "label_runs.h"
#include "label_window.h"
#include "visit_class.h"

namespace labelmex::jobs::repair_work {
namespace {

// A bounding box as it is widened, 0-based and inclusive; empty (minimum
// above maximum) until the label's first pixel is seen.
struct box {
    int32_t min_row = INT32_MAX, max_row = -1, min_col = INT32_MAX, max_col = -1;
};

// Widens the box of every label by each run of equal values down each
// column, one lookup per run; `box_of(v)` gives label v's box. False at the
// first negative value.
template <typename BoxOf>
bool widen_boxes(const int32_t* labels, int32_t M, int32_t N, BoxOf box_of)
{
    for (int32_t c = 0; c < N; ++c) {
        const int32_t* column = labels + static_cast<std::ptrdiff_t>(c) * M;
        for (int32_t r = 0; r < M;) {
            const int32_t v = column[r];
            const int32_t end = run_end(column, r + 1, M, v);
            if (v < 0) return false;
            if (v > 0) {
                box& b = box_of(v);
                b.min_row = std::min(b.min_row, r);
                b.max_row = std::max(b.max_row, end - 1);
                b.min_col = std::min(b.min_col, c);
                b.max_col = c;  // columns come in ascending order
            }
            r = end;
        }
    }
    return true;
}

// The windows' total, from the boxes laid out as the repair's box table
// (minimum rows, maximum rows, minimum columns, maximum columns), so that
// the repair's own rule grows and clips them.
int64_t total_area(const std::vector<box>& boxes, int32_t M, int32_t N)
{
    const auto n = static_cast<int32_t>(boxes.size());
    std::vector<int32_t> table(4 * boxes.size());
    for (int32_t k = 0; k < n; ++k) {
        table[k] = boxes[k].min_row;
        table[n + k] = boxes[k].max_row;
        table[2 * static_cast<std::size_t>(n) + k] = boxes[k].min_col;
        table[3 * static_cast<std::size_t>(n) + k] = boxes[k].max_col;
    }
    int64_t total = 0;
    for (int32_t k = 0; k < n; ++k) {
        const label_window w = grown_box(table.data(), n, k, M, N);
        total += static_cast<int64_t>(w.h) * w.w;
    }
    return total;
}

bool accepted_class(mxClassID c)
{
    return embedded_host::visit_label_class(c, [](auto) { return true; }, [] { return false; });
}

}  // namespace

int64_t window_pixels(const int32_t* labels, int32_t M, int32_t N)
{
    const std::size_t count = static_cast<std::size_t>(M) * static_cast<std::size_t>(N);
    if (count == 0) return 0;
    const int32_t largest = *std::max_element(labels, labels + count);
    std::vector<box> boxes;
    // Each label's place in `boxes` through a direct table while the
    // largest label is no larger than the image (always, for the command's
    // renumbered labels), as the repair's own rank table does; through a
    // hash of the labels present beyond that.
    if (static_cast<std::size_t>(largest) <= count) {
        std::vector<int32_t> place(static_cast<std::size_t>(std::max(largest, 0)) + 1, -1);
        const bool labels_ok = widen_boxes(labels, M, N, [&](int32_t v) -> box& {
            if (place[v] < 0) {
                place[v] = static_cast<int32_t>(boxes.size());
                boxes.emplace_back();
            }
            return boxes[place[v]];
        });
        if (!labels_ok) return 0;
    } else {
        std::unordered_map<int32_t, box> by_label;
        if (!widen_boxes(labels, M, N, [&](int32_t v) -> box& { return by_label[v]; })) return 0;
        for (const auto& entry : by_label) boxes.push_back(entry.second);
    }
    return total_area(boxes, M, N);
}

estimate of(const mxArray* image)
{
    estimate e;
    if (!accepted_class(mxGetClassID(image)) || mxIsComplex(image) || mxIsSparse(image) || mxIsEmpty(image) ||
        !is_two_dimensional(image)) {
        return e;
    }
    const std::size_t rows = mxGetM(image), cols = mxGetN(image);
    if (rows > INT32_MAX || cols > INT32_MAX || rows * cols > INT32_MAX) return e;
    const auto M = static_cast<int32_t>(rows), N = static_cast<int32_t>(cols);
    e.image_pixels = static_cast<int64_t>(rows * cols);

    // The estimate takes less memory than the repair will; still, when it
    // cannot have it, it says nothing rather than fail what might succeed.
    try {
        // int32 and uint32 convert bit for bit: read them where they are.
        const mxClassID c = mxGetClassID(image);
        if (c == mxINT32_CLASS || c == mxUINT32_CLASS) {
            e.window_pixels = window_pixels(static_cast<const int32_t*>(mxGetData(image)), M, N);
            return e;
        }
        std::vector<int32_t> labels(rows * cols);
        convert_label_image(image, M, N, labels.data());
        e.window_pixels = window_pixels(labels.data(), M, N);
    } catch (const std::bad_alloc&) {
        e.window_pixels = 0;
    }
    return e;
}

std::string warning(const estimate& e)
{
    if (e.image_pixels == 0 || e.window_pixels <= warning_multiple * e.image_pixels) return "";
    return "the labels' windows cover " + std::to_string(e.window_pixels) + " pixels, " +
           std::to_string(e.window_pixels / e.image_pixels) + " times the image's " + std::to_string(e.image_pixels) +
           "; the repair may take long (Ctrl-C stops it)";
}

}  // namespace labelmex::jobs::repair_work
