#include "repair_fragments.h"

#include <algorithm>
#include <cstddef>

#include "component_labeller.h"
#include "piece_reassignment.h"

namespace {

// The scratch of a split label runs out (window values, sizes, contact
// table, targets).
const char* const scratch_out_of_heap = "Error: out of heap space\n";

int32_t* scratch_calloc(std::size_t count)
{
    auto* block = static_cast<int32_t*>(mxCalloc(count, sizeof(int32_t)));
    if (block == nullptr) mexErrMsgTxt(scratch_out_of_heap);
    return block;
}

// A label's bounding box grown by one pixel and clipped to the image.
// Window pixel j is image pixel (r0 + j mod h, c0 + j div h).
struct window {
    int32_t r0, c0, h, w;
};

// The number of the piece holding window pixel j (whole by the labeller's
// check, so the conversion is exact).
inline int32_t piece_of(const double* components, int32_t j) { return static_cast<int32_t>(components[j]); }

// The blocks of a split label, released after its arrays are destroyed.
struct split_scratch {
    int32_t* window_values;
    int32_t* sizes;
    int32_t* contact_table;
    int32_t* target;
    int32_t* best;
};

// Steps 5 to 10 for a label L that falls into `pieces.piece_count` pieces;
// the blocks it allocates are left in `scratch` (output).
void reassign_pieces(const int32_t* image, int32_t* out, int32_t M, int32_t N, int32_t L, int32_t largest,
                     const window& win, const labelled_pieces& pieces, split_scratch* scratch)
{
    const int32_t h = win.h;
    const int32_t w = win.w;
    const int32_t count = pieces.piece_count;
    const double* components = pieces.components;

    // 5. Window values, window order.
    int32_t* window_values = scratch_calloc(static_cast<std::size_t>(h) * static_cast<std::size_t>(w));
    for (int32_t jc = 0; jc < w; ++jc) {
        const int32_t* column = image + static_cast<std::ptrdiff_t>(win.c0 + jc) * M + win.r0;
        std::copy(column, column + h, window_values + static_cast<std::ptrdiff_t>(jc) * h);
    }

    // 6. Piece sizes.
    int32_t* sizes = scratch_calloc(static_cast<std::size_t>(count) + 1);
    for (int32_t j = 0; j < h * w; ++j) {
        const int32_t p = piece_of(components, j);
        if (p > 0) ++sizes[p];
    }

    // 7. The strictly largest wins, so of equal sizes the lowest number.
    //    Counted from 0 below the count, which may be 2^31 - 1.
    int32_t keep = 0;
    int32_t keep_size = 0;
    for (int32_t q = 0; q < count; ++q) {
        if (sizes[q + 1] > keep_size) {
            keep = q + 1;
            keep_size = sizes[q + 1];
        }
    }

    // 8. Contacts of the other pieces with the current labels of `out`.
    //    Row p, column u is contact_table[p * (largest + 1) + u]; formed in
    //    64 bits, since it can pass 2^31 entries when labels are large.
    const std::size_t stride = static_cast<std::size_t>(largest) + 1;
    int32_t* contact_table = scratch_calloc((static_cast<std::size_t>(count) + 1) * stride);
    for (int32_t jc = 0; jc < w; ++jc) {
        const int32_t c = win.c0 + jc;
        // Pixels on the image's outer edge count no contacts.
        if (c == 0 || c == N - 1) continue;
        for (int32_t jr = 0; jr < h; ++jr) {
            const int32_t j = jc * h + jr;
            const int32_t p = piece_of(components, j);
            // Row 0 (other labels' pixels) is never read, so not counted.
            if (window_values[j] == 0 || p == keep || p == 0) continue;
            const int32_t r = win.r0 + jr;
            if (r == 0 || r == M - 1) continue;
            const int32_t i = c * M + r;
            int32_t* row = contact_table + static_cast<std::size_t>(p) * stride;
            for (const int32_t u : {out[i - M], out[i - 1], out[i + M], out[i + 1]}) {
                if (u > 0 && u != L) ++row[u];
            }
        }
    }

    // 9. Target: the label touched most, the lowest of equals; best 0 means
    //    no contact. The kept piece has no counts and is not looked at.
    int32_t* target = scratch_calloc(static_cast<std::size_t>(count) + 1);
    int32_t* best = scratch_calloc(static_cast<std::size_t>(count) + 1);
    choose_targets(contact_table, largest, count, keep, target, best);

    // 10. Rewrite every pixel of the other pieces, edge pixels included.
    for (int32_t jc = 0; jc < w; ++jc) {
        int32_t* column = out + static_cast<std::ptrdiff_t>(win.c0 + jc) * M + win.r0;
        for (int32_t jr = 0; jr < h; ++jr) {
            const int32_t p = piece_of(components, jc * h + jr);
            if (p != 0 && p != keep) column[jr] = best[p] > 0 ? target[p] : 0;
        }
    }

    *scratch = {window_values, sizes, contact_table, target, best};
}

}  // namespace

// For each label: 1. window  2. piece mask  3. labeller  4. whole: done
// 5-10. reassign the smaller pieces  11. release
void repair_fragments(const int32_t* image, int32_t* out, int32_t M, int32_t N, const int32_t* labels, int32_t n,
                      const int32_t* boxes, mxArray* neighbour_rule)
{
    const int32_t largest = labels[n - 1];
    const int32_t* min_row = boxes;
    const int32_t* max_row = boxes + n;
    const int32_t* min_col = boxes + 2 * static_cast<std::ptrdiff_t>(n);
    const int32_t* max_col = boxes + 3 * static_cast<std::ptrdiff_t>(n);

    for (int32_t k = 0; k < n; ++k) {
        const int32_t L = labels[k];

        // 1.
        window win;
        win.r0 = std::max(min_row[k] - 1, 0);
        win.c0 = std::max(min_col[k] - 1, 0);
        win.h = std::min(max_row[k] + 1, M - 1) - win.r0 + 1;
        win.w = std::min(max_col[k] + 1, N - 1) - win.c0 + 1;

        // 2.
        mxArray* piece_mask = mxCreateLogicalMatrix_700(win.h, win.w);
        mxLogical* mask = mxGetLogicals(piece_mask);
        if (mask == nullptr) mexErrMsgTxt("Error: Out of heap space.\n");
        for (int32_t jc = 0; jc < win.w; ++jc) {
            const int32_t* column = image + static_cast<std::ptrdiff_t>(win.c0 + jc) * M + win.r0;
            mxLogical* mask_column = mask + static_cast<std::ptrdiff_t>(jc) * win.h;
            for (int32_t jr = 0; jr < win.h; ++jr) {
                if (column[jr] == L) mask_column[jr] = true;
            }
        }

        // 3.
        const labelled_pieces pieces = component_labeller(piece_mask, neighbour_rule, win.h, win.w);

        // 4. - 10.
        const bool split = pieces.piece_count > 1;
        split_scratch scratch = {};
        if (split) reassign_pieces(image, out, M, N, L, largest, win, pieces, &scratch);

        // 11.
        mxDestroyArray(piece_mask);
        mxDestroyArray(pieces.components_array);
        mxDestroyArray(pieces.count_array);
        if (split) {
            mxFree(scratch.window_values);
            mxFree(scratch.sizes);
            mxFree(scratch.contact_table);
            mxFree(scratch.target);
            mxFree(scratch.best);
        }
    }
}
