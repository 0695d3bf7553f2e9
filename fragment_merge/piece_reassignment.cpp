#include "piece_reassignment.h"

#include <algorithm>

#include "cache_hints.h"

namespace {

// How far ahead count_contacts asks for the columns of `out` it reads, and
// the labels in a cache line of 64 bytes.
const int32_t columns_ahead = 2;
const int32_t line_pixels = 16;

// The number of the piece holding window pixel j (whole by the labeller's
// check, so the conversion is exact).
inline int32_t piece_of(const double* components, int32_t j) { return static_cast<int32_t>(components[j]); }

}  // namespace

void gather_window(const int32_t* image, int32_t M, const label_window& win, int32_t* window_values)
{
    for (int32_t jc = 0; jc < win.w; ++jc) {
        const int32_t* column = image + static_cast<std::ptrdiff_t>(win.c0 + jc) * M + win.r0;
        std::copy(column, column + win.h, window_values + static_cast<std::ptrdiff_t>(jc) * win.h);
    }
}

int32_t choose_keep(const double* components, int32_t size, int32_t count, int32_t* sizes)
{
    for (int32_t j = 0; j < size; ++j) {
        const int32_t p = piece_of(components, j);
        if (p > 0) ++sizes[p];
    }
    // The strictly largest wins, so of equal sizes the lowest number.
    // Counted from 0 below the count, which may be 2^31 - 1.
    int32_t keep = 0;
    int32_t keep_size = 0;
    for (int32_t q = 0; q < count; ++q) {
        if (sizes[q + 1] > keep_size) {
            keep = q + 1;
            keep_size = sizes[q + 1];
        }
    }
    return keep;
}

void count_contacts(const double* components, const int32_t* window_values, const label_window& win, int32_t keep,
                    int32_t L, const int32_t* out, int32_t M, int32_t N, int32_t* contact_table, std::size_t stride,
                    int32_list* touched, const char* out_of_memory)
{
    for (int32_t jc = 0; jc < win.w; ++jc) {
        const int32_t c = win.c0 + jc;
        // A pixel's next-column neighbours in `out` lie on lines nothing has
        // read yet, a column's length apart: those of a column ahead are
        // asked for while this one is done.
        if (c + 1 + columns_ahead < N && jc + columns_ahead < win.w) {
            const int32_t* later = out + static_cast<std::ptrdiff_t>(c + 1 + columns_ahead) * M + win.r0;
            for (int32_t jr = 0; jr < win.h; jr += line_pixels) prefetch(later + jr);
            prefetch(later + win.h - 1);
        }
        // Pixels on the image's outer edge count no contacts.
        if (c == 0 || c == N - 1) continue;
        for (int32_t jr = 0; jr < win.h; ++jr) {
            const int32_t j = jc * win.h + jr;
            const int32_t p = piece_of(components, j);
            // Row 0 (other labels' pixels) is never read, so not counted.
            if (window_values[j] == 0 || p == keep || p == 0) continue;
            const int32_t r = win.r0 + jr;
            if (r == 0 || r == M - 1) continue;
            const int32_t i = c * M + r;
            int32_t* row = contact_table + static_cast<std::size_t>(p) * stride;
            for (const int32_t u : {out[i - M], out[i - 1], out[i + M], out[i + 1]}) {
                if (u > 0 && u != L && row[u]++ == 0) {
                    int32_list_append(touched, p, out_of_memory);
                    int32_list_append(touched, u, out_of_memory);
                }
            }
        }
    }
}

void choose_targets(const int32_t* contact_table, std::size_t stride, const int32_list* touched, int32_t* target,
                    int32_t* best)
{
    // Visited in any order, the largest count wins and the lowest label of
    // equal counts, as a walk over ascending labels taking strict increases
    // would choose. Every touched count is at least 1, above best's start.
    for (int32_t k = 0; k < touched->count; k += 2) {
        const int32_t p = touched->items[k];
        const int32_t u = touched->items[k + 1];
        const int32_t n = contact_table[static_cast<std::size_t>(p) * stride + static_cast<std::size_t>(u)];
        if (n > best[p] || (n == best[p] && u < target[p])) {
            best[p] = n;
            target[p] = u;
        }
    }
}

void rewrite_pieces(const double* components, const label_window& win, int32_t keep, const int32_t* target,
                    const int32_t* best, int32_t* out, int32_t M)
{
    for (int32_t jc = 0; jc < win.w; ++jc) {
        int32_t* column = out + static_cast<std::ptrdiff_t>(win.c0 + jc) * M + win.r0;
        for (int32_t jr = 0; jr < win.h; ++jr) {
            const int32_t p = piece_of(components, jc * win.h + jr);
            if (p != 0 && p != keep) column[jr] = best[p] > 0 ? target[p] : 0;
        }
    }
}
