#include "propagate_markers.h"

#include <cstddef>

#include "cache_hints.h"
#include "host_api.h"
#include "int32_list.h"
#include "nonzero_words.h"
#include "pixel_planes.h"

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

// Three bit planes beside the image (pixel_planes.h):
//   open:    unlabelled mask pixels;
//   offered: open pixels with a labelled 4-neighbour, that is, exactly the
//            pixels a test of every pixel would offer a label to now;
//   next:    those of the next pass, filled while this pass is scanned,
//            then swapped with `offered`.
struct planes {
    uint64_t* open;
    uint64_t* offered;
    uint64_t* next;
};

uint64_t* allocate_plane(int32_t words)
{
    auto* plane = static_cast<uint64_t*>(mxCalloc(static_cast<std::size_t>(words), sizeof(uint64_t)));
    if (plane == nullptr) mexErrMsgTxt(out_of_heap);
    return plane;
}

// The start planes: `open` from the labels and the mask; `offered` as the
// open neighbours of every labelled pixel, whose bits are gathered in
// `next` for the while.
void fill_planes(const int32_t* grown, const unsigned char* mask, const pixel_planes_shape& s, bool wide,
                 const planes& p)
{
    const int32_t full = s.count / 64;
    pack_labelled_and_open(grown, mask, full, p.next, p.open, wide);
    for (int32_t w = full; w < s.words; ++w) {
        const int32_t first = w * 64;
        const int32_t n = s.count - first < 64 ? s.count - first : 64;
        uint64_t labelled = 0;
        uint64_t open = 0;
        for (int32_t b = 0; b < n; ++b) {
            const int32_t v = grown[first + b];
            labelled |= static_cast<uint64_t>(v != 0) << b;
            open |= static_cast<uint64_t>(v == 0 && mask[first + b] != 0) << b;
        }
        p.next[w] = labelled;
        p.open[w] = open;
    }
    for (int32_t w = 0; w < s.words; ++w) {
        if (p.next[w] == 0) continue;
        spread_to_neighbours<false>(s, w, p.next[w], row_edges_of(s, w), p.offered, p.open, nullptr);
        p.next[w] = 0;
    }
}

// Appends the candidates of the offered pixels `offered` of word w, in scan
// order, each in neighbour order: previous column, previous row, next row,
// next column.
inline void offer_labels(const int32_t* grown, const pixel_planes_shape& s, int32_t w, uint64_t offered, row_edges e,
                         candidates* c)
{
    const int32_t M = s.M;
    const int32_t last_column = s.count - M;  // pixels from here on have no next column
    // The lists' ends are kept here while the word is done, not reloaded
    // after every entry written.
    int32_t* pixels = c->pixels.items;
    int32_t* labels = c->labels.items;
    int32_t k = c->pixels.count;
    int32_t room = c->pixels.capacity - 4;
    for (uint64_t bits = offered; bits != 0; bits &= bits - 1) {
        const int b = lowest_set_bit(bits);
        const int32_t i = w * 64 + b;
        // The labels of the four neighbours of pixel i = c*M + r, named in
        // the order they are offered, which decides ties (a and z begin and
        // end it as they do the alphabet):
        //   a  the previous column, (r, c - 1), at i - M
        //   u  the previous row (up), (r - 1, c), at i - 1
        //   d  the next row (down), (r + 1, c), at i + 1
        //   z  the next column, (r, c + 1), at i + M
        // A neighbour outside the image is read as the pixel itself, whose
        // label is 0, so that none needs a branch.
        const int32_t a = grown[i >= M ? i - M : i];
        const int32_t u = grown[((e.first >> b) & 1) != 0 ? i : i - 1];
        const int32_t d = grown[((e.last >> b) & 1) != 0 ? i : i + 1];
        const int32_t z = grown[i < last_column ? i + M : i];
        if (k <= room) {
            // Room for all four: each candidate is written, and kept only
            // when its label is non-zero, so that the entry is overwritten
            // otherwise. No branch.
            pixels[k] = i;
            labels[k] = a;
            k += a != 0 ? 1 : 0;
            pixels[k] = i;
            labels[k] = u;
            k += u != 0 ? 1 : 0;
            pixels[k] = i;
            labels[k] = d;
            k += d != 0 ? 1 : 0;
            pixels[k] = i;
            labels[k] = z;
            k += z != 0 ? 1 : 0;
        } else {
            c->pixels.count = k;
            c->labels.count = k;
            if (a != 0) append(c, i, a);
            if (u != 0) append(c, i, u);
            if (d != 0) append(c, i, d);
            if (z != 0) append(c, i, z);
            pixels = c->pixels.items;
            labels = c->labels.items;
            k = c->pixels.count;
            room = c->pixels.capacity - 4;
        }
    }
    c->pixels.count = k;
    c->labels.count = k;
}

// How many offered words ahead of the one being done the next-column labels
// are asked for.
constexpr int offered_words_ahead = 4;

// The offered word `offered_words_ahead` after the current (lowest) one of
// `words`, chunk `chunk`'s, counting on into `following_words`, chunk
// `following`'s; -1 when there is none.
inline int32_t word_ahead(uint64_t words, int32_t chunk, uint64_t following_words, int32_t following)
{
    uint64_t later = words & (words - 1);
    int passed = 0;
    for (; passed < offered_words_ahead && later != 0; ++passed) later &= later - 1;
    if (later != 0) return chunk * words_per_chunk + lowest_set_bit(later);
    for (; passed < offered_words_ahead && following_words != 0; ++passed) following_words &= following_words - 1;
    return following_words != 0 ? following * words_per_chunk + lowest_set_bit(following_words) : -1;
}

// The commit of the candidates from entry `from` on whose pixels lie before
// pixel `limit`, walking back from the last of them, so that a pixel's
// first candidate in scan order is written last and wins; that is what
// gives the neighbour priority. Returns the first entry not committed.
inline int32_t commit_before(const candidates& c, int32_t from, int32_t limit, int32_t* grown)
{
    const int32_t* pixels = c.pixels.items;
    const int32_t* labels = c.labels.items;
    int32_t end = from;
    while (end < c.pixels.count && pixels[end] < limit) ++end;
    for (int32_t j = end - 1; j >= from; --j) grown[pixels[j]] = labels[j];
    return end;
}

// One pass's scan: reads every word of `offered`, a chunk at a time, and
// offers labels to the pixels of its set bits in scan order. Every test
// sees the labels as the pass found them.
//
// When `commit_as_scanned`, the candidates are committed behind the scan, a
// chunk at a time, while their lines are still in the cache: those of the
// pixels more than a column behind its next chunk, which no test still to
// come reads (a test reads no pixel more than a column before its own).
// Otherwise nothing is written and the commit follows the scan.
//
// Every pixel offered a label now is labelled by this pass's commit. So as
// each word is done, its pixels leave `open` and `offered`, and their open
// neighbours that are not themselves offered now go to `next`: the pixels
// the pass after this one offers a label to. (An open pixel beside an older
// label was offered, and labelled, in an earlier pass.)
void scan_offered(int32_t* grown, bool commit_as_scanned, const pixel_planes_shape& s, bool wide, const planes& p,
                  candidates* c)
{
    int32_t committed = 0;
    const int32_t chunks = chunk_count(s.words);
    // The chunk after the one being done is looked up first, so that the
    // words ahead are known across the chunk's end.
    int32_t chunk = next_nonzero_chunk(p.offered, 0, s.words, wide);
    uint64_t words = chunk < chunks ? nonzero_words_of_chunk(p.offered, chunk, s.words, wide) : 0;
    while (chunk < chunks) {
        const int32_t following = next_nonzero_chunk(p.offered, chunk + 1, s.words, wide);
        const uint64_t following_words =
            following < chunks ? nonzero_words_of_chunk(p.offered, following, s.words, wide) : 0;
        // Clearing a word as it is done does not move the others.
        for (; words != 0; words &= words - 1) {
            const int32_t w = chunk * words_per_chunk + lowest_set_bit(words);
            const uint64_t offered = p.offered[w];
            // The next-column labels of an offered word are the ones this
            // scan has not touched yet (its own and previous-column labels
            // were read as next columns one column back), on lines far
            // apart: ask for those of a word some words ahead, all the
            // lines its 64 pixels' neighbours span, while these are done.
            const int32_t v = word_ahead(words, chunk, following_words, following);
            const int64_t ahead = static_cast<int64_t>(v) * 64 + s.M;
            if (v >= 0 && ahead + 63 < s.count) {
                for (int32_t line = 0; line < 64; line += 16) prefetch<false>(grown + ahead + line);
                prefetch<false>(grown + ahead + 63);
            }
            const row_edges e = row_edges_of(s, w);
            offer_labels(grown, s, w, offered, e, c);
            spread_to_neighbours<true>(s, w, offered, e, p.next, p.open, p.offered);
            p.offered[w] = 0;
            p.open[w] &= ~offered;
        }
        if (commit_as_scanned) {
            const int64_t behind = (static_cast<int64_t>(chunk) + 1) * words_per_chunk * 64 - s.M;
            if (behind > 0) {
                const int32_t limit = behind < s.count ? static_cast<int32_t>(behind) : s.count;
                committed = commit_before(*c, committed, limit, grown);
            }
        }
        chunk = following;
        words = following_words;
    }
    if (commit_as_scanned) commit_before(*c, committed, s.count, grown);
}

// The commit of a pass with distances, after its scan: walks the
// candidates from the last appended back to the first, so that a pixel's
// first candidate in scan order is written last and wins. The distances go
// to lines nothing has read this pass, which, written behind the scan,
// would compete with its reads. The walk from the end finds the lines the
// scan read last still in the cache, and leaves the first ones, which the
// next scan reads first, freshest; the others are asked for some
// candidates ahead.
constexpr int32_t commit_lookahead = 16;

void commit_with_distances(const candidates& c, int32_t* grown, double* distance, double pass)
{
    const int32_t* pixels = c.pixels.items;
    const int32_t* labels = c.labels.items;
    for (int32_t j = c.pixels.count - 1; j >= 0; --j) {
        if (j >= commit_lookahead) {
            prefetch<true>(grown + pixels[j - commit_lookahead]);
            prefetch<true>(distance + pixels[j - commit_lookahead]);
        }
        grown[pixels[j]] = labels[j];
        distance[pixels[j]] = pass;
    }
}

}  // namespace

// 1. distance start values  2. allocate the lists, then the planes, and fill
// the planes  3. pass loop: scan (committing behind it when there are no
// distances), stop when nothing was offered, commit  4. release the planes
// and the lists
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
    const pixel_planes_shape s = make_pixel_planes_shape(M, N);
    planes p;
    p.open = allocate_plane(s.words);
    p.offered = allocate_plane(s.words);
    p.next = allocate_plane(s.words);
    const bool wide = wide_word_search_available();
    fill_planes(grown, mask, s, wide, p);

    // 3. Each scan reads every word of the offered plane, one bit per
    // pixel, and visits exactly the pixels a test of every pixel would
    // offer a label to, in the same order.
    int32_t pass = 0;
    for (;;) {
        ++pass;
        scan_offered(grown, distance == nullptr, s, wide, p, &c);
        if (c.pixels.count == 0) break;
        if (distance != nullptr) commit_with_distances(c, grown, distance, pass);
        c.pixels.count = 0;
        c.labels.count = 0;
        uint64_t* scanned = p.offered;  // all zero again
        p.offered = p.next;
        p.next = scanned;
    }

    // 4.
    mxFree(p.next);
    mxFree(p.offered);
    mxFree(p.open);
    int32_list_close(&c.pixels);
    int32_list_close(&c.labels);
}
