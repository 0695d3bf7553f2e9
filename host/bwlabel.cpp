// The host's connected-component labeller, bwlabel(mask, connectivity).
//
// Pieces are numbered in column-major order of their first pixel: the piece
// holding the first true pixel met when walking down column 0, then column
// 1, ... is piece 1, and so on.
//
// The mask is read as runs: the unbroken stretches of true pixels down
// each column. Runs are numbered in the order they are met, column by
// column, so a run's number follows the index of its first pixel.
//  1. Find the runs of each column, and join each with the runs of the
//     column before that it touches: rows overlapping for connectivity 4,
//     or overlapping or one row apart (the diagonals) for 8. Every union
//     keeps the lower run number as root, so a piece's root is the run that
//     holds its first pixel.
//  2. Number the roots in run order and write each run's piece number down
//     its stretch of the result.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "embedded_host.h"
#include "per_thread.h"

namespace embedded_host {
namespace {

struct run {
    int32_t first;  // first and last row, inclusive
    int32_t last;
};

// A block that only grows, its elements left unset: scratch that is fully
// written before it is read.
template <typename T>
class scratch_block {
public:
    T* room_for(std::size_t count)
    {
        if (count > capacity_) {
            data_.reset(new T[count]);
            capacity_ = count;
        }
        return data_.get();
    }

    // Gives the room back when it is large, so that a thread keeps no
    // more than a small mask's scratch between calls.
    void trim()
    {
        if (capacity_ * sizeof(T) <= kept_bytes) return;
        data_.reset();
        capacity_ = 0;
    }

private:
    static constexpr std::size_t kept_bytes = std::size_t{1} << 20;
    std::unique_ptr<T[]> data_;
    std::size_t capacity_ = 0;
};

// Scratch kept per thread from call to call: a plug-in may ask about
// millions of small masks in one call.
struct labeller_scratch {
    scratch_block<run> runs;
    scratch_block<int32_t> column_start;
    scratch_block<int32_t> parent;  // union-find over runs, then each run's piece number

    void trim()
    {
        runs.trim();
        column_start.trim();
        parent.trim();
    }
};

labeller_scratch& thread_scratch() { return this_threads<labeller_scratch>(); }

// The runs of a mask: runs[column_start[c]] to runs[column_start[c + 1] - 1]
// are those of column c, in row order.
struct mask_runs {
    run* runs;
    int32_t* column_start;  // w + 1 entries
};

int32_t find_root(int32_t* parent, int32_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];  // path halving
        i = parent[i];
    }
    return i;
}

void join(int32_t* parent, int32_t a, int32_t b)
{
    a = find_root(parent, a);
    b = find_root(parent, b);
    if (a < b) {
        parent[b] = a;
    } else if (b < a) {
        parent[a] = b;
    }
}

// Writes the runs of one column of h values from `out` on and returns the
// end; non-zero is true (NaN too).
template <typename T>
run* column_runs(const T* column, int32_t h, run* out)
{
    int32_t r = 0;
    while (r < h) {
        while (r < h && column[r] == 0) ++r;
        if (r == h) break;
        const int32_t first = r;
        while (r < h && column[r] != 0) ++r;
        *out++ = {first, r - 1};
    }
    return out;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// A logical column, eight bytes at a time: the first true byte of a word is
// its lowest non-zero byte, and the first false byte is the lowest set bit
// of the zero-byte test (exact for the lowest zero byte, since a borrow
// only travels up from a zero byte). The bytes of a word lie in address
// order from its low end on a little-endian machine.
// The bytes of a column of h from row r on, eight at most, in a word, the
// rows past the column's end read as false: the last eight rows' word,
// shifted, so that no byte outside the column is read.
inline uint64_t bytes_from(const mxLogical* column, int32_t h, int32_t r)
{
    uint64_t word = 0;
    if (r + 8 <= h) {
        std::memcpy(&word, column + r, sizeof word);
    } else if (r < h && h >= 8) {
        std::memcpy(&word, column + h - 8, sizeof word);
        word >>= 8 * (r + 8 - h);
    } else {
        for (int32_t k = r; k < h; ++k) word |= static_cast<uint64_t>(column[k]) << (8 * (k - r));
    }
    return word;
}

template <>
run* column_runs<mxLogical>(const mxLogical* column, int32_t h, run* out)
{
    const uint64_t ones = 0x0101010101010101u;
    const uint64_t highs = 0x8080808080808080u;
    int32_t r = 0;
    for (;;) {
        uint64_t word = 0;
        while (r < h && (word = bytes_from(column, h, r)) == 0) r += 8;
        if (r >= h) break;
        r += __builtin_ctzll(word) / 8;
        const int32_t first = r;
        // The run ends at the first false byte, at the column's end at the
        // latest, where the rows past it read as false.
        for (;;) {
            word = bytes_from(column, h, r);
            const uint64_t zero_bytes = (word - ones) & ~word & highs;
            if (zero_bytes != 0) {
                r += __builtin_ctzll(zero_bytes) / 8;
                break;
            }
            r += 8;
        }
        *out++ = {first, r - 1};
    }
    return out;
}
#endif

template <typename T>
void find_runs(const void* data, int32_t h, int32_t w, const mask_runs& m)
{
    const T* values = static_cast<const T*>(data);
    run* end = m.runs;
    for (int32_t c = 0; c < w; ++c) {
        m.column_start[c] = static_cast<int32_t>(end - m.runs);
        end = column_runs(values + static_cast<std::ptrdiff_t>(c) * h, h, end);
    }
    m.column_start[w] = static_cast<int32_t>(end - m.runs);
}

// Runs of every column of any numeric or logical mask.
void find_runs(const mxArray* mask, int32_t h, int32_t w, const mask_runs& m)
{
    const void* data = mxGetData(mask);
    switch (mxGetClassID(mask)) {
    case mxLOGICAL_CLASS: find_runs<mxLogical>(data, h, w, m); break;
    case mxDOUBLE_CLASS: find_runs<double>(data, h, w, m); break;
    case mxSINGLE_CLASS: find_runs<float>(data, h, w, m); break;
    case mxINT8_CLASS:
    case mxUINT8_CLASS: find_runs<uint8_t>(data, h, w, m); break;
    case mxINT16_CLASS:
    case mxUINT16_CLASS: find_runs<uint16_t>(data, h, w, m); break;
    case mxINT32_CLASS:
    case mxUINT32_CLASS: find_runs<uint32_t>(data, h, w, m); break;
    default: find_runs<uint64_t>(data, h, w, m); break;
    }
}

// Joins the runs of column c with those of column c - 1 that they touch.
// `reach` is 0 for connectivity 4 and 1 for 8: runs a and b touch when
// a.first <= b.last + reach and b.first <= a.last + reach. Both lists are
// in row order, so one sweep of each suffices.
void join_columns(const mask_runs& s, int32_t* parent, int32_t c, int32_t reach)
{
    int32_t b = s.column_start[c - 1];
    const int32_t b_end = s.column_start[c];
    for (int32_t a = s.column_start[c]; a < s.column_start[c + 1] && b < b_end; ++a) {
        const run& ra = s.runs[a];
        // Runs of the column before that end above this one touch neither
        // it nor any later run of this column.
        while (b < b_end && s.runs[b].last + reach < ra.first) ++b;
        // Every run from b on that starts within reach touches; the last
        // of them may reach on into the next run of this column.
        for (int32_t k = b; k < b_end && s.runs[k].first <= ra.last + reach; ++k) join(parent, a, k);
    }
}

bool acceptable_mask(const mxArray* mask)
{
    const mxClassID c = mxGetClassID(mask);
    const bool numeric = c == mxLOGICAL_CLASS || (c >= mxDOUBLE_CLASS && c <= mxUINT64_CLASS);
    if (!numeric || mxIsComplex(mask) || mxIsSparse(mask)) return false;
    const std::size_t count = mxGetM(mask) * mxGetN(mask);
    if (count > static_cast<std::size_t>(INT32_MAX)) return false;
    return count == 0 || mxGetData(mask) != nullptr;
}

}  // namespace

int bwlabel(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[])
{
    if (interrupt_requested()) return 1;  // Ctrl-C: the caller stops at this question
    if (nrhs < 1 || nrhs > 2 || nlhs > 2 || !acceptable_mask(prhs[0])) return 1;
    int connectivity = 8;
    if (nrhs == 2) {
        const mxArray* rule = prhs[1];
        if (mxGetM(rule) != 1 || mxGetN(rule) != 1 || mxIsComplex(rule) || mxIsSparse(rule) ||
            mxGetData(rule) == nullptr) {
            return 1;
        }
        const double value = mxGetScalar(rule);
        if (value != 4.0 && value != 8.0) return 1;
        connectivity = static_cast<int>(value);
    }

    const auto h = static_cast<int32_t>(mxGetM(prhs[0]));
    const auto w = static_cast<int32_t>(mxGetN(prhs[0]));
    // A column of h pixels holds at most (h + 1) / 2 runs.
    labeller_scratch& scratch = thread_scratch();
    const std::size_t most_runs = (static_cast<std::size_t>(h) + 1) / 2 * static_cast<std::size_t>(w);
    const mask_runs s{scratch.runs.room_for(most_runs), scratch.column_start.room_for(static_cast<std::size_t>(w) + 1)};

    // 1. Runs, joined across columns.
    find_runs(prhs[0], h, w, s);
    const int32_t run_count = s.column_start[w];
    int32_t* parent = scratch.parent.room_for(static_cast<std::size_t>(run_count));
    for (int32_t k = 0; k < run_count; ++k) parent[k] = k;
    const int32_t reach = connectivity == 8 ? 1 : 0;
    for (int32_t c = 1; c < w; ++c) join_columns(s, parent, c, reach);

    // 2. Number the roots in run order. Every link points to a lower run
    //    (unions keep the lower root, path halving only shortens), so a
    //    forward pass finds each run's link already turned into its piece
    //    number, and parent[k] becomes run k's number in place.
    //    Every element is written, the background between runs too, so
    //    the answer needs no clearing first.
    mxArray* labels = create_unset_matrix(mxDOUBLE_CLASS, static_cast<std::size_t>(h), static_cast<std::size_t>(w));
    double* out = mxGetPr(labels);
    int32_t pieces = 0;
    for (int32_t c = 0; c < w; ++c) {
        double* column = out + static_cast<std::ptrdiff_t>(c) * h;
        int32_t r = 0;
        for (int32_t k = s.column_start[c]; k < s.column_start[c + 1]; ++k) {
            const int32_t up = parent[k];
            parent[k] = up == k ? ++pieces : parent[up];
            const double number = parent[k];
            for (; r < s.runs[k].first; ++r) column[r] = 0.0;
            for (; r <= s.runs[k].last; ++r) column[r] = number;
        }
        for (; r < h; ++r) column[r] = 0.0;
    }

    scratch.trim();
    plhs[0] = labels;
    if (nlhs >= 2) plhs[1] = mxCreateDoubleScalar(pieces);
    return 0;
}

}  // namespace embedded_host
