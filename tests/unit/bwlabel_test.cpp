// The embedded host's labeller: pieces numbered in column-major order of
// their first pixel, 4- or 8-connected, and bad arguments refused.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "host_arrays.h"

namespace {

using embedded_host::array_ptr;
using test::matrix;

struct labelled {
    int status;
    array_ptr components;
    array_ptr count;
};

labelled run(std::vector<mxArray*> args, int nlhs = 2)
{
    mxArray* results[3] = {nullptr, nullptr, nullptr};
    const int status = embedded_host::bwlabel(nlhs, results, static_cast<int>(args.size()), args.data());
    return {status, array_ptr(results[0]), array_ptr(results[1])};
}

TEST(Bwlabel, NumbersPiecesByTheirFirstPixelInColumnOrder)
{
    array_ptr mask = matrix(mxLOGICAL_CLASS, {{1, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 1, 1}});
    array_ptr four = matrix(mxDOUBLE_CLASS, {{4}});
    labelled l = run({mask.get(), four.get()});
    ASSERT_EQ(l.status, 0);
    EXPECT_TRUE(test::same_array(l.components.get(),
                                 matrix(mxDOUBLE_CLASS, {{1, 0, 3, 0}, {1, 0, 0, 2}, {0, 2, 2, 2}}).get()));
    EXPECT_EQ(mxGetScalar(l.count.get()), 3.0);

    // A C-shaped piece whose first pixel comes before the block it wraps.
    array_ptr c_shape = matrix(mxUINT8_CLASS, {{1, 1, 1}, {1, 0, 0}, {1, 0, 2}, {1, 0, 0}, {1, 1, 1}});
    l = run({c_shape.get(), four.get()});
    EXPECT_TRUE(test::same_array(l.components.get(),
                                 matrix(mxDOUBLE_CLASS, {{1, 1, 1}, {1, 0, 0}, {1, 0, 2}, {1, 0, 0}, {1, 1, 1}}).get()));
}

TEST(Bwlabel, ConnectivityDecidesDiagonals)
{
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
    array_ptr pair = matrix(mxDOUBLE_CLASS, {{4, 8}});
    array_ptr text = matrix(mxCHAR_CLASS, {{1, 0}});
    array_ptr complex = embedded_host::create_array(mxDOUBLE_CLASS, 1, 2, mxCOMPLEX);
    array_ptr sparse = embedded_host::create_sparse(mxLOGICAL_CLASS, 1, 2);
    array_ptr no_storage = embedded_host::create_shape_only(mxDOUBLE_CLASS, 1, 1);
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

// Flood fill from each unvisited pixel in column-major order.
std::vector<double> reference_labels(const std::vector<double>& fg, int32_t h, int32_t w, int connectivity)
{
    std::vector<double> out(fg.size(), 0);
    double next = 0;
    for (int32_t start = 0; start < h * w; ++start) {
        if (fg[start] == 0 || out[start] != 0) continue;
        out[start] = ++next;
        std::vector<int32_t> stack{start};
        while (!stack.empty()) {
            const int32_t i = stack.back();
            stack.pop_back();
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    if ((dr == 0 && dc == 0) || (connectivity == 4 && dr != 0 && dc != 0)) continue;
                    const int32_t r = i % h + dr, c = i / h + dc;
                    if (r < 0 || r >= h || c < 0 || c >= w) continue;
                    const int32_t j = c * h + r;
                    if (fg[j] != 0 && out[j] == 0) {
                        out[j] = next;
                        stack.push_back(j);
                    }
                }
            }
        }
    }
    return out;
}

TEST(Bwlabel, AgreesWithFloodFillOnRandomMasks)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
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

}  // namespace
