// The plug-ins as built against their portable copy, whose kernels never
// take a processor-specific form (AVX2): on seeded images large enough for
// many chunks of the propagation's bit planes, the two give the same labels
// and distances and make the same allocations, in the same order.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_arrays.h"
#include "nonzero_words.h"
#include "synthetic_regions.h"

namespace {

using embedded_host::array_ptr;

struct flood_input {
    std::string name;
    array_ptr markers;
    array_ptr mask;
};

// Blob-shaped mask regions (every region of an odd number, or all of them),
// and markers on a fraction of the pixels, inside the mask or not.
flood_input random_flood(std::mt19937_64& rng, int32_t M, int32_t N, int32_t regions, double marker_share,
                         bool full_mask)
{
    const std::vector<int32_t> region = reference::grow_regions(rng, M, N, regions);
    std::bernoulli_distribution is_marker(marker_share);
    std::uniform_int_distribution<int32_t> label(-5, 40);
    std::vector<double> markers(region.size(), 0);
    std::vector<double> mask(region.size(), 0);
    for (std::size_t i = 0; i < region.size(); ++i) {
        mask[i] = full_mask || region[i] % 2 == 1 ? 1 : 0;
        if (is_marker(rng)) markers[i] = label(rng);
    }
    const std::string name = std::to_string(M) + "x" + std::to_string(N) + ", " + std::to_string(regions) +
                             " regions, markers " + std::to_string(marker_share) + (full_mask ? ", full mask" : "");
    return {name, test::from_values(mxINT32_CLASS, M, N, markers), test::from_values(mxLOGICAL_CLASS, M, N, mask)};
}

TEST(PortablePath, GrowsTheSameAsTheProcessorPath)
{
    if (std::string(MARKER_FLOOD_PLUGIN) == MARKER_FLOOD_PORTABLE_PLUGIN) {
        GTEST_SKIP() << "the plug-in has no processor-specific form on this target";
    }
    if (!wide_word_search_available()) GTEST_SKIP() << "this processor takes the portable form already";
    const embedded_host::plugin built(MARKER_FLOOD_PLUGIN);
    const embedded_host::plugin portable(MARKER_FLOOD_PORTABLE_PLUGIN);

    // 4096 pixels fill a chunk of 64 plane words: sizes around whole chunks
    // and many of them, single rows and columns, sparse and dense markers.
    std::mt19937_64 rng(20261223);
    std::vector<flood_input> inputs;
    const std::vector<std::pair<int32_t, int32_t>> shapes = {{64, 64},   {64, 65},  {63, 65},   {1, 12289},
                                                             {12289, 1}, {300, 250}, {97, 1031}, {512, 512}};
    for (auto [M, N] : shapes) {
        inputs.push_back(random_flood(rng, M, N, 40, 0.0005, false));
        inputs.push_back(random_flood(rng, M, N, 400, 0.02, false));
        inputs.push_back(random_flood(rng, M, N, 1, 0.00002, true));
    }

    embedded_host::call_options recorded;
    recorded.record_allocations = true;
    for (const flood_input& c : inputs) {
        for (int nlhs : {1, 2}) {
            const std::vector<const mxArray*> args = {c.markers.get(), c.mask.get()};
            embedded_host::call_outcome a = built.call(nlhs, args, recorded);
            embedded_host::call_outcome b = portable.call(nlhs, args, recorded);
            const std::string where = c.name + ", " + std::to_string(nlhs) + " results";
            ASSERT_FALSE(a.failed) << where << ": " << a.message;
            ASSERT_FALSE(b.failed) << where << ": " << b.message;
            ASSERT_EQ(a.results.size(), b.results.size()) << where;
            for (std::size_t k = 0; k < a.results.size(); ++k) {
                EXPECT_TRUE(test::same_array(b.results[k].get(), a.results[k].get())) << where << ", result " << k;
            }
            EXPECT_EQ(b.allocations, a.allocations) << where;
            EXPECT_TRUE(a.leaks.empty() && b.leaks.empty()) << where;
        }
    }
}

}  // namespace
