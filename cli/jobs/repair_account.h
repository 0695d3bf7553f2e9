// What fragment_merge_mex did to each piece, told from the image before
// and after the repair, without running it again; and, on request, the
// cleared pieces given labels of their own (--keep-cleared).
//
// A piece is a 4-connected run of one non-zero value of the input. The
// repair rewrites a smaller piece of a split label as a whole, so one
// pixel tells its fate: still its label (kept, or the label is whole), 0
// (cleared) or another label (merged into that one).
//
// The contact count that decided a merge is found without the repair's
// tables. The repair handles labels in ascending order, and rewrites a
// pixel at most once, when its own label is handled; so while label L is
// handled, a pixel whose input label is below L already holds its final
// value and every other pixel still its input value:
//     state_L(q) = after(q) when 0 < before(q) < L, else before(q).
// A piece of L went to u for the number of (pixel of the piece off the
// image's outer edge, 4-neighbour q) pairs with state_L(q) == u, the
// largest count of any label (the lowest label of equal counts).
//
// Standard C++ over raw arrays, so that the command and the Python package
// share it: the input in any class the plug-in takes, read through the
// plug-in's own conversion (common/label_conversion.h), the result int32.
// Memory: one int32 per pixel while it runs, and the rows, one per changed
// piece.
#ifndef LABELMEX_CLI_REPAIR_ACCOUNT_H
#define LABELMEX_CLI_REPAIR_ACCOUNT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace labelmex::jobs::repair_account {

enum class fate { merged, cleared, kept_as_new };

// "merged", "cleared", "kept-as-new": the words of the change table.
const char* fate_name(fate f);

// One piece the repair rewrote.
struct piece_change {
    int32_t label = 0;   // its label in the input
    int32_t pixels = 0;  // its size
    int32_t row = 0;     // its first pixel in column order (0-based)
    int32_t column = 0;
    fate what = fate::cleared;
    int32_t new_label = 0;  // the value its pixels hold afterwards: 0 when cleared
    int32_t contacts = 0;   // the count that decided it: sides shared with new_label when merged, else 0
};

struct totals {
    int64_t labels = 0;        // distinct non-zero input values
    int64_t split_labels = 0;  // labels of two pieces or more
    int64_t pieces_merged = 0, pieces_cleared = 0, pieces_kept_as_new = 0;
    int64_t pixels_merged = 0, pixels_cleared = 0, pixels_kept_as_new = 0;
    int64_t pixels_changed = 0;  // pixels whose value differs; the three above add up to it
};

struct account {
    totals counts;
    std::vector<piece_change> changes;  // in column order of their first pixels
};

// Which cleared pieces get a label of their own: those of at least
// `min_pixels` pixels (0: none), numbered first_label, first_label + 1, ...
// in column order of their first pixels.
struct keep_rule {
    int32_t min_pixels = 0;
    int64_t first_label = 1;
};

// The account of the repair of the M x N column-major labels `before`
// (only read; as the plug-in reads them, non-negative) into `after`, the
// plug-in's result. With keep.min_pixels > 0 the kept pieces are written
// into `after`, and nothing else of it changes. Throws std::range_error,
// before any pixel is written, when the new labels would pass the largest
// int32; std::bad_alloc when memory runs out. T: double, float, int8_t,
// uint8_t, int16_t, uint16_t, int32_t or uint32_t.
template <typename T>
account of(const T* before, int32_t* after, int32_t M, int32_t N, const keep_rule& keep = {});

// The largest of `count` labels as the plug-in reads them, 0 for none.
template <typename T>
int32_t largest_label(const T* labels, std::size_t count);

}  // namespace labelmex::jobs::repair_account

#endif
