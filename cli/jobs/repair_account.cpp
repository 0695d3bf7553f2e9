#include "repair_account.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "label_conversion.h"

namespace labelmex::jobs::repair_account {
namespace {

// Union-find over pixel indices in which a set's root is its smallest
// index: unions link the larger root to the smaller, and path halving only
// ever points a pixel at an ancestor. So every pixel but a root points at a
// smaller index, and a piece's root is its first pixel in column order.
int32_t root(std::vector<int32_t>& link, int32_t i)
{
    while (link[i] != i) {
        link[i] = link[link[i]];
        i = link[i];
    }
    return i;
}

void unite(std::vector<int32_t>& link, int32_t a, int32_t b)
{
    const int32_t ra = root(link, a), rb = root(link, b);
    if (ra < rb) link[rb] = ra;
    if (rb < ra) link[ra] = rb;
}

// Pass 2 replaces each foreground pixel's link by its piece's code: a
// piece that kept its value, or the row of a changed piece.
constexpr int32_t unchanged = -1;
int32_t code_of_row(std::size_t k) { return -static_cast<int32_t>(k) - 2; }
std::size_t row_of_code(int32_t code) { return static_cast<std::size_t>(-(code + 2)); }

// The sides pixel i (of label L, off the outer edge) shares with label u as
// the repair saw them while handling L: state_L of each 4-neighbour.
template <typename T>
int32_t sides_with(const T* before, const int32_t* after, int32_t M, int32_t i, int32_t L, int32_t u)
{
    int32_t n = 0;
    for (const int32_t q : {i - M, i - 1, i + 1, i + M}) {
        const int32_t b = label_of(before[q]);
        n += ((b > 0 && b < L) ? after[q] : b) == u;
    }
    return n;
}

}  // namespace

const char* fate_name(fate f)
{
    switch (f) {
    case fate::merged: return "merged";
    case fate::cleared: return "cleared";
    case fate::kept_as_new: return "kept-as-new";
    }
    return "";
}

template <typename T>
int32_t largest_label(const T* labels, std::size_t count)
{
    int32_t largest = 0;
    for (std::size_t i = 0; i < count; ++i) largest = std::max(largest, label_of(labels[i]));
    return largest;
}

namespace {

// 1. Joins each pixel to the pixel above and the one to the left where
//    they hold the same label: every piece becomes a set rooted at its
//    first pixel.
template <typename T>
std::vector<int32_t> link_pieces(const T* before, int32_t M, int32_t N)
{
    std::vector<int32_t> link(static_cast<std::size_t>(M) * static_cast<std::size_t>(N));
    for (int32_t c = 0; c < N; ++c) {
        const int32_t start = c * M;
        for (int32_t r = 0; r < M; ++r) {
            const int32_t i = start + r, v = label_of(before[i]);
            link[i] = r > 0 && v != 0 && label_of(before[i - 1]) == v ? root(link, i - 1) : i;
            if (c > 0 && v != 0 && label_of(before[i - M]) == v) unite(link, i, i - M);
        }
    }
    return link;
}

// 2. In column order: a root starts a piece, whose first pixel tells its
//    fate; a changed piece gets a row. Every pixel adds to its piece's
//    size and, for a merged piece off the outer edge, to its contacts. Each
//    foreground pixel's link becomes its piece's code.
template <typename T>
void account_pieces(const T* before, const int32_t* after, int32_t M, int32_t N, std::vector<int32_t>& link, account& a)
{
    std::unordered_map<int32_t, int32_t> pieces_of;
    for (int32_t c = 0; c < N; ++c) {
        const int32_t start = c * M;
        const bool edge_column = c == 0 || c == N - 1;
        for (int32_t r = 0; r < M; ++r) {
            const int32_t i = start + r, v = label_of(before[i]);
            a.counts.pixels_changed += after[i] != v;
            if (v == 0) continue;
            int32_t code = 0;
            if (link[i] == i) {
                ++pieces_of[v];
                code = after[i] == v ? unchanged : code_of_row(a.changes.size());
                if (code != unchanged) {
                    const fate what = after[i] == 0 ? fate::cleared : fate::merged;
                    a.changes.push_back({v, 0, r, c, what, after[i], 0});
                }
            } else {
                code = link[link[i]];  // a smaller index of the piece, already coded
            }
            link[i] = code;
            if (code == unchanged) continue;
            piece_change& p = a.changes[row_of_code(code)];
            ++p.pixels;
            if (p.what == fate::merged && !edge_column && r > 0 && r < M - 1) {
                p.contacts += sides_with(before, after, M, i, v, p.new_label);
            }
        }
    }
    a.counts.labels = static_cast<int64_t>(pieces_of.size());
    for (const auto& [label, pieces] : pieces_of) a.counts.split_labels += pieces > 1;
}

// 3. Numbers the cleared pieces `keep` keeps, then writes them, reading
//    each pixel's piece from its code.
template <typename T>
void keep_pieces(const T* before, int32_t* after, const std::vector<int32_t>& link, const keep_rule& keep,
                 std::vector<piece_change>& changes)
{
    int64_t next = keep.first_label;
    for (const piece_change& p : changes) next += p.what == fate::cleared && p.pixels >= keep.min_pixels;
    if (next - 1 > INT32_MAX) {
        throw std::range_error("the " + std::to_string(next - keep.first_label) +
                               " cleared pieces to keep would need labels up to " + std::to_string(next - 1) +
                               ", beyond the largest int32 label (2147483647)");
    }
    if (next == keep.first_label) return;
    next = keep.first_label;
    for (piece_change& p : changes) {
        if (p.what != fate::cleared || p.pixels < keep.min_pixels) continue;
        p.what = fate::kept_as_new;
        p.new_label = static_cast<int32_t>(next++);
    }
    for (std::size_t i = 0; i < link.size(); ++i) {
        if (label_of(before[i]) == 0 || link[i] == unchanged) continue;
        const piece_change& p = changes[row_of_code(link[i])];
        if (p.what == fate::kept_as_new) after[i] = p.new_label;
    }
}

void count_fates(account& a)
{
    for (const piece_change& p : a.changes) {
        switch (p.what) {
        case fate::merged:
            ++a.counts.pieces_merged;
            a.counts.pixels_merged += p.pixels;
            break;
        case fate::cleared:
            ++a.counts.pieces_cleared;
            a.counts.pixels_cleared += p.pixels;
            break;
        case fate::kept_as_new:
            ++a.counts.pieces_kept_as_new;
            a.counts.pixels_kept_as_new += p.pixels;
            break;
        }
    }
}

}  // namespace

template <typename T>
account of(const T* before, int32_t* after, int32_t M, int32_t N, const keep_rule& keep)
{
    account a;
    std::vector<int32_t> link = link_pieces(before, M, N);                       // 1.
    account_pieces(before, after, M, N, link, a);                                // 2.
    if (keep.min_pixels > 0) keep_pieces(before, after, link, keep, a.changes);  // 3.
    count_fates(a);
    return a;
}

// The classes a label image may have.
template account of<double>(const double*, int32_t*, int32_t, int32_t, const keep_rule&);
template account of<float>(const float*, int32_t*, int32_t, int32_t, const keep_rule&);
template account of<int8_t>(const int8_t*, int32_t*, int32_t, int32_t, const keep_rule&);
template account of<uint8_t>(const uint8_t*, int32_t*, int32_t, int32_t, const keep_rule&);
template account of<int16_t>(const int16_t*, int32_t*, int32_t, int32_t, const keep_rule&);
template account of<uint16_t>(const uint16_t*, int32_t*, int32_t, int32_t, const keep_rule&);
template account of<int32_t>(const int32_t*, int32_t*, int32_t, int32_t, const keep_rule&);
template account of<uint32_t>(const uint32_t*, int32_t*, int32_t, int32_t, const keep_rule&);
template int32_t largest_label<double>(const double*, std::size_t);
template int32_t largest_label<float>(const float*, std::size_t);
template int32_t largest_label<int8_t>(const int8_t*, std::size_t);
template int32_t largest_label<uint8_t>(const uint8_t*, std::size_t);
template int32_t largest_label<int16_t>(const int16_t*, std::size_t);
template int32_t largest_label<uint16_t>(const uint16_t*, std::size_t);
template int32_t largest_label<int32_t>(const int32_t*, std::size_t);
template int32_t largest_label<uint32_t>(const uint32_t*, std::size_t);

}  // namespace labelmex::jobs::repair_account
