// The embedded host's labeller: pieces numbered in column-major order of
// their first pixel, 4- or 8-connected, and bad arguments refused.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "flood_fill.h"
#include "host_arrays.h"
#include "visit_class.h"

namespace {

using embedded_host::array_ptr;
using test::matrix;

// Checks the host's labeller through direct calls, first on small hand-written masks and refused
// arguments, then against two independent labellings, a flood fill and a union-find over pixels.
// Each comparison is of whole images of doubles, so a piece with the right pixels but the wrong
// number fails too. The random tests build a mask together with a record of its non-zero elements,
// and the expected image comes from that record alone. Their generators have fixed seeds.
struct labelled {
    int status;
    array_ptr components;
    array_ptr count;
};

// The arguments stay with the caller, and the two results pass to the returned struct. The result
// slots start null, so a refused call that writes nothing gives empty pointers. There are three
// slots because one refusal test asks for three results.
labelled run(std::vector<mxArray*> args, int nlhs = 2)
{
    mxArray* results[3] = {nullptr, nullptr, nullptr};
    const int status = embedded_host::bwlabel(nlhs, results, static_cast<int>(args.size()), args.data());
    return {status, array_ptr(results[0]), array_ptr(results[1])};
}

TEST(Bwlabel, NumbersPiecesByTheirFirstPixelInColumnOrder)
{
    // Column by column, the first pixels met are (0,0), then (2,1), then (0,2), counting from 0,
    // which gives the numbers 1, 2 and 3. A scan by rows would meet (0,2) second and swap the last
    // two. (1,0) and (2,1) touch only at a corner, so 4-connectivity keeps them apart.
    array_ptr mask = matrix(mxLOGICAL_CLASS, {{1, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 1, 1}});
    array_ptr four = matrix(mxDOUBLE_CLASS, {{4}});
    labelled l = run({mask.get(), four.get()});
    ASSERT_EQ(l.status, 0);
    EXPECT_TRUE(test::same_array(l.components.get(),
                                 matrix(mxDOUBLE_CLASS, {{1, 0, 3, 0}, {1, 0, 0, 2}, {0, 2, 2, 2}}).get()));
    EXPECT_EQ(mxGetScalar(l.count.get()), 3.0);

    // A C-shaped piece whose first pixel comes before the block it wraps.
    array_ptr c_shape = matrix(mxUINT8_CLASS, {{1, 1, 1}, {1, 0, 0}, {1, 0, 2}, {1, 0, 0}, {1, 1, 1}});
    // The 2 in the mask is just another non-zero element. The last column meets piece 1, then
    // piece 2, then piece 1 again, so its two outer ends must already be known as one piece
    // through the first column.
    l = run({c_shape.get(), four.get()});
    EXPECT_TRUE(test::same_array(l.components.get(),
                                 matrix(mxDOUBLE_CLASS, {{1, 1, 1}, {1, 0, 0}, {1, 0, 2}, {1, 0, 0}, {1, 1, 1}}).get()));
}

TEST(Bwlabel, ConnectivityDecidesDiagonals)
{
    // The centre pixel touches each of the other three at a corner and no two pixels share an
    // edge: four pieces under 4-connectivity, one under 8.
    array_ptr mask = matrix(mxLOGICAL_CLASS, {{1, 0, 0}, {0, 1, 0}, {1, 0, 1}});
    array_ptr four = matrix(mxDOUBLE_CLASS, {{4}});
    array_ptr eight = matrix(mxDOUBLE_CLASS, {{8}});
    EXPECT_EQ(mxGetScalar(run({mask.get(), four.get()}).count.get()), 4.0);
    EXPECT_EQ(mxGetScalar(run({mask.get(), eight.get()}).count.get()), 1.0);
    EXPECT_EQ(mxGetScalar(run({mask.get()}).count.get()), 1.0) << "8 by default";
}

TEST(Bwlabel, RefusesWhatItCannotLabel)
{
    array_ptr mask = matrix(mxLOGICAL_CLASS, {{1, 0}});
    array_ptr four = matrix(mxDOUBLE_CLASS, {{4}});
    array_ptr six = matrix(mxDOUBLE_CLASS, {{6}});
    // The first element is a valid rule on its own, so this is refused only if the number of
    // elements is checked.
    array_ptr pair = matrix(mxDOUBLE_CLASS, {{4, 8}});
    array_ptr text = matrix(mxCHAR_CLASS, {{1, 0}});
    array_ptr complex = embedded_host::create_array(mxDOUBLE_CLASS, 1, 2, mxCOMPLEX);
    array_ptr sparse = embedded_host::create_sparse(mxLOGICAL_CLASS, 1, 2);
    // Has the class and shape of a valid rule but no data to read the rule from.
    array_ptr no_storage = embedded_host::create_shape_only(mxDOUBLE_CLASS, 1, 1);
    // Each call from the second on has one thing wrong and is otherwise valid, so a refusal can be
    // traced to a single check. In order: the number of arguments, the number of results, the
    // rule, then the mask.
    EXPECT_NE(run({}).status, 0);
    EXPECT_NE(run({mask.get(), four.get(), four.get()}).status, 0);
    EXPECT_NE(run({mask.get(), four.get()}, 3).status, 0);
    EXPECT_NE(run({mask.get(), six.get()}).status, 0);
    EXPECT_NE(run({mask.get(), pair.get()}).status, 0);
    EXPECT_NE(run({mask.get(), no_storage.get()}).status, 0);
    EXPECT_NE(run({text.get(), four.get()}).status, 0);
    EXPECT_NE(run({complex.get(), four.get()}).status, 0);
    EXPECT_NE(run({sparse.get(), four.get()}).status, 0);
}

// The plain flood fill's pieces of the mask, as the labeller's doubles.
std::vector<double> reference_labels(const std::vector<double>& fg, int32_t h, int32_t w, int connectivity)
{
    std::vector<int32_t> mask(fg.size());
    for (std::size_t i = 0; i < fg.size(); ++i) mask[i] = fg[i] != 0;
    const std::vector<int32_t> pieces = reference::label_pieces(mask, h, w, connectivity);
    return std::vector<double>(pieces.begin(), pieces.end());
}

TEST(Bwlabel, AgreesWithFloodFillOnRandomMasks)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        // The height cycles through 1 to 13 and the width through 1 to 17. The two periods share
        // no factor, so the 40 rounds have 40 different shapes: round 0 is 1x1, round 1 is 2x8,
        // round 13 is 1x7. The density rises from 0.30 to 0.69 meanwhile.
        const int32_t h = 1 + round % 13;
        const int32_t w = 1 + (round * 7) % 17;
        std::bernoulli_distribution on(0.3 + 0.01 * round);
        std::vector<double> fg(static_cast<std::size_t>(h) * w);
        for (double& v : fg) v = on(rng);
        array_ptr mask = test::from_values(mxLOGICAL_CLASS, h, w, fg);
        for (int connectivity : {4, 8}) {
            array_ptr rule = matrix(mxDOUBLE_CLASS, {{static_cast<double>(connectivity)}});
            labelled l = run({mask.get(), rule.get()});
            const std::vector<double> expected = reference_labels(fg, h, w, connectivity);
            EXPECT_TRUE(test::same_array(l.components.get(), test::from_values(mxDOUBLE_CLASS, h, w, expected).get()))
                << h << "x" << w << " connectivity " << connectivity;
        }
    }
}

// The host's labeller as it was first written: union-find over pixels,
// each pixel joined with its neighbours above and to the left (and the two
// left diagonals for 8), the lower pixel index kept as root, roots numbered
// as met. The run-based labeller must number exactly as this does.
std::vector<double> pixel_union_find(const std::vector<unsigned char>& fg, int32_t h, int32_t w, int connectivity)
{
    std::vector<int32_t> parent(fg.size());
    auto find_root = [&](int32_t i) {
        int32_t root = i;
        while (parent[root] != root) root = parent[root];
        // Points every element on the path straight at the root. The old parent is saved first,
        // since overwriting it would lose the rest of the path.
        while (parent[i] != root) {
            const int32_t next = parent[i];
            parent[i] = root;
            i = next;
        }
        return root;
    };
    auto join = [&](int32_t a, int32_t b) {
        a = find_root(a);
        b = find_root(b);
        // Keeping the lower index makes each root the first pixel of its piece in column-major
        // order, which the numbering at the end relies on.
        if (a < b) parent[b] = a;
        else if (b < a) parent[a] = b;
    };
    for (int32_t c = 0; c < w; ++c) {
        for (int32_t r = 0; r < h; ++r) {
            const int32_t i = c * h + r;
            // Joins look only at pixels with lower indices, whose parents are already set, so the
            // array needs no filling beforehand.
            parent[i] = i;
            if (!fg[i]) continue;
            // Without the row check, the pixel above row 0 would be the bottom of the previous
            // column.
            if (r > 0 && fg[i - 1]) join(i, i - 1);
            if (c > 0 && fg[i - h]) join(i, i - h);
            if (connectivity == 8 && c > 0) {
                // The row checks matter here too: at row 0 this index falls outside the previous
                // column, and in the last row the one below wraps to the top of the pixel's own
                // column.
                if (r > 0 && fg[i - h - 1]) join(i, i - h - 1);
                if (r + 1 < h && fg[i - h + 1]) join(i, i - h + 1);
            }
        }
    }
    std::vector<double> out(fg.size(), 0);
    double pieces = 0;
    for (int32_t i = 0; i < h * w; ++i) {
        if (!fg[i]) continue;
        const int32_t root = find_root(i);
        // A root never comes after its pixels, so its number is already there to copy. In the 5x3
        // C shape above, pixel 10 has root 0 and copies 1, pixel 12 is its own root and becomes 2,
        // and pixel 14 copies 1 again.
        out[i] = root == i ? ++pieces : out[root];
    }
    return out;
}

// Fills `mask` with zeros and non-zero values of its class (negative ones,
// and for floating point NaN, infinities, denormals; -0 counts as zero);
// returns which elements are non-zero.
template <typename T>
std::vector<unsigned char> scatter(mxArray* mask, double density, std::mt19937_64& rng)
{
    const std::size_t count = mxGetM(mask) * mxGetN(mask);
    T* data = static_cast<T*>(mxGetData(mask));
    std::vector<unsigned char> fg(count);
    std::bernoulli_distribution on(density);
    for (std::size_t i = 0; i < count; ++i) {
        T v{};
        if (on(rng)) {
            if constexpr (std::is_floating_point_v<T>) {
                // NaN compares unequal to zero and so is foreground, as is the smallest denormal,
                // which a conversion to a narrower type or an integer would lose.
                const T edge_values[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                                      -std::numeric_limits<T>::infinity(), std::numeric_limits<T>::denorm_min(),
                                      static_cast<T>(-2.5), static_cast<T>(1e30)};
                v = edge_values[rng() % 6];
            } else if constexpr (std::is_same_v<T, bool>) {
                // Kept apart from the integers because arbitrary bits copied into a bool need not
                // form a valid one.
                v = true;
            } else {
                // Random bits reach negative and very large values. Zero is drawn again, as it
                // would thin the mask: an 8-bit class hits it about once in 256 draws.
                do {
                    const uint64_t bits = rng();
                    std::memcpy(&v, &bits, sizeof v);
                } while (v == 0);
            }
        } else if constexpr (std::is_floating_point_v<T>) {
            // Negative zero has its sign bit set, so a labeller testing bits instead of the value
            // would take it for foreground.
            v = rng() % 2 == 0 ? static_cast<T>(0) : static_cast<T>(-0.0);
        }
        data[i] = v;
        // Taken from the stored value, not from the draw, so the record always matches what the
        // labeller reads.
        fg[i] = v != 0;
    }
    return fg;
}

// Picks the element type from the array's class at run time. The visitor passes a tag whose nested
// type is the element type, and the fallback returns the same vector type after recording a
// failure.
std::vector<unsigned char> scatter_any(mxArray* mask, double density, std::mt19937_64& rng)
{
    if (mxGetClassID(mask) == mxLOGICAL_CLASS) return scatter<mxLogical>(mask, density, rng);
    return embedded_host::visit_numeric_class(
        mxGetClassID(mask), [&](auto type) { return scatter<typename decltype(type)::type>(mask, density, rng); },
        [] {
            ADD_FAILURE() << "no elements for this class";
            return std::vector<unsigned char>();
        });
}

TEST(Bwlabel, RunLabellerNumbersAsThePixelUnionFindOnEveryClass)
{
    const mxClassID classes[] = {mxLOGICAL_CLASS, mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS,
                                 mxUINT8_CLASS,   mxINT16_CLASS,  mxUINT16_CLASS, mxINT32_CLASS,
                                 mxUINT32_CLASS,  mxINT64_CLASS,  mxUINT64_CLASS};
    // Single rows and columns, heights around a run's length, the empty
    // mask, and larger ones.
    const std::pair<int32_t, int32_t> shapes[] = {{1, 1}, {1, 37}, {37, 1}, {2, 2},  {3, 50}, {50, 3},
                                                  {7, 7}, {16, 9}, {64, 65}, {0, 4}, {4, 0}, {130, 40}};
    // One generator runs through all the cases, so adding or reordering a class, shape or density
    // changes every mask after it.
    std::mt19937_64 rng(20261222);
    for (const mxClassID c : classes) {
        for (const auto& [h, w] : shapes) {
            for (const double density : {0.1, 0.45, 0.6, 0.9}) {
                array_ptr mask = embedded_host::create_array(c, h, w);
                const std::vector<unsigned char> fg = scatter_any(mask.get(), density, rng);
                for (const int connectivity : {4, 8}) {
                    array_ptr rule = matrix(mxDOUBLE_CLASS, {{static_cast<double>(connectivity)}});
                    labelled l = run({mask.get(), rule.get()});
                    ASSERT_EQ(l.status, 0);
                    const std::vector<double> expected = pixel_union_find(fg, h, w, connectivity);
                    double pieces = 0;
                    // Pieces are numbered from 1 without gaps, so the largest number is the
                    // expected count, and it stays 0 for an empty mask.
                    for (const double v : expected) pieces = std::max(pieces, v);
                    EXPECT_TRUE(test::same_array(l.components.get(),
                                                 test::from_values(mxDOUBLE_CLASS, h, w, expected).get()))
                        << test::class_name(c) << " " << h << "x" << w << " density " << density << " connectivity "
                        << connectivity;
                    EXPECT_EQ(mxGetScalar(l.count.get()), pieces) << test::class_name(c) << " " << h << "x" << w;
                }
            }
        }
    }
}

// A logical column is read eight rows at a time, and its last rows as the
// last eight shifted: a run that starts or ends at any row of columns of
// every height up to three words, beside its complement.
TEST(Bwlabel, RunsOfLogicalColumnsStartAndEndAtEveryRow)
{
    for (int32_t h = 1; h <= 24; ++h) {
        for (int32_t first = 0; first < h; ++first) {
            for (int32_t last = first; last < h; ++last) {
                array_ptr mask = embedded_host::create_array(mxLOGICAL_CLASS, h, 2);
                mxLogical* column = mxGetLogicals(mask.get());
                std::vector<unsigned char> fg(static_cast<std::size_t>(2 * h));
                for (int32_t r = 0; r < h; ++r) {
                    fg[r] = r >= first && r <= last;
                    // No row is set in both columns, so under 4-connectivity the two never join
                    // and each run keeps its own number. With height 10 and a run from 3 to 5, the
                    // first column's run is 1, and rows 0 to 2 and 6 to 9 of the second are 2 and
                    // 3. Under 8 the corners would join them all into one piece and hide a
                    // boundary that is off by a row.
                    fg[h + r] = !fg[r];
                    column[r] = fg[r] != 0;
                    column[h + r] = fg[h + r] != 0;
                }
                array_ptr rule = matrix(mxDOUBLE_CLASS, {{4}});
                labelled l = run({mask.get(), rule.get()});
                ASSERT_EQ(l.status, 0);
                EXPECT_TRUE(test::same_array(l.components.get(),
                                             test::from_values(mxDOUBLE_CLASS, h, 2, pixel_union_find(fg, h, 2, 4))
                                                 .get()))
                    << "height " << h << ", run " << first << " to " << last;
            }
        }
    }
}

}  // namespace
