#include "repair_fragments.h"

#include <cstddef>

#include "int32_list.h"
#include "label_window.h"
#include "piece_labeller.h"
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

// Room for the first contacts of a split label's pieces; doubles as needed.
const int32_t touched_start_capacity = 64;

// The blocks of a split label, all null for a whole one.
struct split_blocks {
    int32_t* window_values;  // h*w
    int32_t* sizes;          // piece_count + 1
    int32_t* contact_table;  // (piece_count + 1) x (largest + 1)
    int32_t* target;         // piece_count + 1
    int32_t* best;           // piece_count + 1
    int32_list touched;      // the (piece, label) entries of the table in use
};

split_blocks allocate_split_blocks(const label_window& win, int32_t piece_count, std::size_t stride)
{
    const std::size_t per_piece = static_cast<std::size_t>(piece_count) + 1;
    split_blocks b;
    b.window_values = scratch_calloc(static_cast<std::size_t>(win.h) * static_cast<std::size_t>(win.w));
    b.sizes = scratch_calloc(per_piece);
    // Formed in 64 bits: with large labels it passes 2^31 entries.
    b.contact_table = scratch_calloc(per_piece * stride);
    b.target = scratch_calloc(per_piece);
    b.best = scratch_calloc(per_piece);
    int32_list_open(&b.touched, touched_start_capacity, scratch_out_of_heap);
    return b;
}

// The last step for each label, once its pieces are rewritten (the rewrite
// reads the labeller's components, so the arrays outlive the kernels): the
// label's host arrays are destroyed (piece mask, components, count), then
// its blocks released in the order they were taken. That order is part of
// the repair's contract with its host, as every host call is: a host sees
// the same calls in the same sequence (the embedded host's ledger records
// them) however the kernels before it are written.
void release_label(piece_labeller* labeller, split_blocks* b)
{
    piece_labeller_release(labeller);
    if (b->window_values == nullptr) return;
    mxFree(b->window_values);
    mxFree(b->sizes);
    mxFree(b->contact_table);
    mxFree(b->target);
    mxFree(b->best);
    int32_list_close(&b->touched);
    *b = {};
}

}  // namespace

// For each label L of the ascending list, at position k:
//   window   its box grown by one pixel and clipped to the image
//   pieces   the labeller numbers L's 4-connected pieces in the window
//   whole    one piece or none: nothing changes
//   split    the largest piece keeps L; each other piece goes to the label it
//            touches most in `out`, or to 0
//   release  the label's arrays, then its blocks
void repair_fragments(const int32_t* image, int32_t* out, int32_t M, int32_t N, const int32_t* labels, int32_t n,
                      const int32_t* boxes, piece_labeller* labeller)
{
    const int32_t largest = labels[n - 1];
    const std::size_t stride = static_cast<std::size_t>(largest) + 1;

    for (int32_t k = 0; k < n; ++k) {
        const int32_t L = labels[k];
        const label_window win = grown_box(boxes, n, k, M, N);
        const labelled_pieces pieces = piece_labeller_label(labeller, image, M, L, win);

        split_blocks b = {};
        const int32_t count = pieces.piece_count;
        if (count > 1) {
            b = allocate_split_blocks(win, count, stride);
            gather_window(image, M, win, b.window_values);
            const int32_t keep = choose_keep(pieces.components, win.h * win.w, count, b.sizes);
            count_contacts(pieces.components, b.window_values, win, keep, L, out, M, N, b.contact_table, stride,
                           &b.touched, scratch_out_of_heap);
            choose_targets(b.contact_table, stride, &b.touched, b.target, b.best);
            rewrite_pieces(pieces.components, win, keep, b.target, b.best, out, M);
        }
        release_label(labeller, &b);
    }
}
