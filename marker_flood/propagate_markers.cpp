#include "propagate_markers.h"

#include <cstddef>

#include "host_api.h"
#include "int32_list.h"

namespace {

const char* const out_of_heap = "Error: out of heap space.\n";

// Entry j of both lists is one candidate: pixel index and the label offered
// to it. They are appended together, so counts and capacities stay equal.
struct candidates {
    int32_list pixels;
    int32_list labels;
};

inline void append(candidates* c, int32_t pixel, int32_t label)
{
    if (c->pixels.count == c->pixels.capacity) {
        int32_list_grow(&c->pixels, out_of_heap);
        int32_list_grow(&c->labels, out_of_heap);
    }
    c->pixels.items[c->pixels.count++] = pixel;
    c->labels.items[c->labels.count++] = label;
}

// Offers pixel `pixel`, at row offset r of the column starting at `g`, the
// labels of its existing neighbours, in priority order: previous column,
// previous row, next row, next column.
template <bool HasPrevColumn, bool HasNextColumn, bool HasPrevRow, bool HasNextRow>
inline void offer_neighbours(const int32_t* g, int32_t r, int32_t M, int32_t pixel, candidates* c)
{
    if (HasPrevColumn && g[r - M] != 0) append(c, pixel, g[r - M]);
    if (HasPrevRow && g[r - 1] != 0) append(c, pixel, g[r - 1]);
    if (HasNextRow && g[r + 1] != 0) append(c, pixel, g[r + 1]);
    if (HasNextColumn && g[r + M] != 0) append(c, pixel, g[r + M]);
}

// Whether any of rows r .. r + count - 1 of the column at `g` is an
// unlabelled mask pixel beside a labelled one, i.e. would be offered a
// label. Branch-free, so that the compiler turns it into a vector sweep.
template <bool HasPrevColumn, bool HasNextColumn>
inline bool offers_in_rows(const int32_t* g, const unsigned char* m, int32_t r, int32_t count, int32_t M)
{
    uint32_t any = 0;
    for (int32_t k = r; k < r + count; ++k) {
        const int32_t around = (HasPrevColumn ? g[k - M] : 0) | g[k - 1] | g[k + 1] | (HasNextColumn ? g[k + M] : 0);
        any |= static_cast<uint32_t>(g[k] == 0) & static_cast<uint32_t>(m[k] != 0) & static_cast<uint32_t>(around != 0);
    }
    return any != 0;
}

// Scans the column whose first pixel is `base`. The template flags say which
// neighbouring columns exist, so that inside the loop only the first and
// last rows need their own cases and no pixel tests its position.
template <bool HasPrevColumn, bool HasNextColumn>
void scan_column(const int32_t* grown, const unsigned char* mask, int32_t base, int32_t M,
                 candidates* c)
{
    const int32_t* g = grown + base;
    const unsigned char* m = mask + base;
    if (M == 1) {
        if (g[0] == 0 && m[0] != 0) offer_neighbours<HasPrevColumn, HasNextColumn, false, false>(g, 0, M, base, c);
        return;
    }
    if (g[0] == 0 && m[0] != 0) offer_neighbours<HasPrevColumn, HasNextColumn, false, true>(g, 0, M, base, c);
    const int32_t last = M - 1;
    // Inner rows in blocks: a block away from the growth front, the usual
    // case, costs one vector sweep.
    constexpr int32_t block = 16;
    // The bound is written as a difference: r + block would pass INT32_MAX
    // in a column of nearly 2^31 rows.
    int32_t r = 1;
    for (; r <= last - block; r += block) {
        if (!offers_in_rows<HasPrevColumn, HasNextColumn>(g, m, r, block, M)) continue;
        for (int32_t k = r; k < r + block; ++k) {
            if (g[k] == 0 && m[k] != 0) offer_neighbours<HasPrevColumn, HasNextColumn, true, true>(g, k, M, base + k, c);
        }
    }
    for (; r < last; ++r) {
        if (g[r] == 0 && m[r] != 0) offer_neighbours<HasPrevColumn, HasNextColumn, true, true>(g, r, M, base + r, c);
    }
    if (g[last] == 0 && m[last] != 0) {
        offer_neighbours<HasPrevColumn, HasNextColumn, true, false>(g, last, M, base + last, c);
    }
}

// One pass: every test sees the labels as the pass found them,
// since nothing is written until the commit.
void scan_image(const int32_t* grown, const unsigned char* mask, int32_t M, int32_t N, candidates* c)
{
    if (N == 1) {
        scan_column<false, false>(grown, mask, 0, M, c);
        return;
    }
    scan_column<false, true>(grown, mask, 0, M, c);
    for (int32_t col = 1; col < N - 1; ++col) scan_column<true, true>(grown, mask, col * M, M, c);
    scan_column<true, false>(grown, mask, (N - 1) * M, M, c);
}

}  // namespace

// 1. distance start values  2. allocate the lists  3. pass loop: scan,
// stop when nothing was offered, commit  4. release the lists
void propagate_markers(int32_t* grown, double* distance, const unsigned char* mask, int32_t M,
                       int32_t N)
{
    const int32_t count = M * N;

    // 1.
    if (distance != nullptr) {
        const double inf = mxGetInf();
        const double nan = mxGetNaN();
        for (int32_t i = 0; i < count; ++i) {
            if (grown[i] == 0) distance[i] = mask[i] != 0 ? inf : nan;
        }
    }

    // 2.
    candidates c;
    int32_list_open(&c.pixels, M, out_of_heap);
    int32_list_open(&c.labels, M, out_of_heap);

    // 3.
    int32_t pass = 0;
    for (;;) {
        ++pass;
        scan_image(grown, mask, M, N, &c);
        if (c.pixels.count == 0) break;
        // Walking back from the last candidate, the first candidate of a
        // pixel in scan order is written last and so wins: that is what
        // gives the neighbour priority.
        const int32_t* pixels = c.pixels.items;
        const int32_t* labels = c.labels.items;
        if (distance != nullptr) {
            const double d = pass;
            for (int32_t j = c.pixels.count - 1; j >= 0; --j) {
                grown[pixels[j]] = labels[j];
                distance[pixels[j]] = d;
            }
        } else {
            for (int32_t j = c.pixels.count - 1; j >= 0; --j) grown[pixels[j]] = labels[j];
        }
        c.pixels.count = 0;
        c.labels.count = 0;
    }

    // 4.
    int32_list_close(&c.pixels);
    int32_list_close(&c.labels);
}
