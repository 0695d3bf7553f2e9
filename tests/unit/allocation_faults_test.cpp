// Every allocation of a call made to fail in turn: the call must end with
// the message of the site that failed, never crash, never leak.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_arrays.h"
#include "plugin_messages.h"
#include "plugins.h"

namespace {

using embedded_host::array_ptr;

// Runs the call once to learn its allocations, then once per allocation
// with that one failing; returns the messages in allocation order.
std::vector<std::string> sweep(const embedded_host::plugin& p, int nlhs, const std::vector<const mxArray*>& args,
                               std::vector<std::string>* allocations)
{
    embedded_host::call_options recorded;
    recorded.record_allocations = true;
    auto clean = test::call_ok(p, nlhs, args, recorded);
    *allocations = clean.allocations;
    std::vector<std::string> messages;
    for (int64_t k = 1; k <= static_cast<int64_t>(clean.allocations.size()); ++k) {
        embedded_host::call_options options;
        options.fail_allocation = k;
        auto outcome = p.call(nlhs, args, options);
        EXPECT_TRUE(outcome.injected_failure) << "allocation " << k;
        EXPECT_TRUE(outcome.failed) << "allocation " << k << " (" << clean.allocations[k - 1]
                                    << ") failed and the call went on";
        EXPECT_TRUE(outcome.faults.empty()) << "allocation " << k;
        messages.push_back(outcome.message);
    }
    return messages;
}

TEST(MarkerFloodAllocationFaults, ListsStartAtOneColumnAndDoubleAndEveryFailureEndsTheCall)
{
    // Three marker columns in a 2-row image offer eight candidates in each
    // pass: the lists grow from 2 entries (one column) to 4, then 8.
    array_ptr marker = test::matrix(mxUINT8_CLASS, {{1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3},
                                                    {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3}});
    array_ptr mask = embedded_host::create_array(mxLOGICAL_CLASS, 2, 11);
    for (int k = 0; k < 22; ++k) mxGetLogicals(mask.get())[k] = true;

    // Which block each allocation is, in call order; every one of them ends
    // the call with the same message when it fails.
    struct site {
        const char* block;
        const char* allocation;
    };
    const std::vector<site> sites = {
        {"label result", "mxCreateNumericMatrix_700(2, 11)"},
        {"distance result", "mxCreateDoubleMatrix_700(2, 11)"},
        {"candidate pixels, one column", "mxCalloc(2, 4)"},
        {"candidate labels, one column", "mxCalloc(2, 4)"},
        {"plane of open pixels, one bit each", "mxCalloc(1, 8)"},
        {"plane of offered pixels", "mxCalloc(1, 8)"},
        {"plane of the next pass's offered pixels", "mxCalloc(1, 8)"},
        {"candidate pixels doubled to 4", "mxRealloc(16)"},
        {"candidate labels doubled to 4", "mxRealloc(16)"},
        {"candidate pixels doubled to 8", "mxRealloc(32)"},
        {"candidate labels doubled to 8", "mxRealloc(32)"},
    };
    const plugin_messages& m = marker_flood_messages();

    std::vector<std::string> allocations;
    const std::vector<std::string> messages = sweep(test::marker_flood(), 2, {marker.get(), mask.get()}, &allocations);
    ASSERT_EQ(allocations.size(), sites.size()) << ::testing::PrintToString(allocations);
    for (std::size_t k = 0; k < sites.size(); ++k) {
        EXPECT_EQ(allocations[k], sites[k].allocation) << "allocation " << k + 1 << ": " << sites[k].block;
        const std::string block = sites[k].block;
        const bool result = block == "label result" || block == "distance result";
        const std::string& expected = result ? m.heap_result : m.heap_scratch;
        EXPECT_EQ(messages[k], expected) << "allocation " << k + 1 << ": " << sites[k].block;
    }

    // With one result the same sites but the distance image.
    std::vector<std::string> labels_only;
    const std::vector<std::string> labels_only_messages =
        sweep(test::marker_flood(), 1, {marker.get(), mask.get()}, &labels_only);
    std::vector<std::string> expected;
    std::vector<std::string> expected_messages;
    for (std::size_t k = 0; k < sites.size(); ++k) {
        if (std::string(sites[k].block) == "distance result") continue;
        expected.push_back(sites[k].allocation);
        expected_messages.push_back(messages[k]);
    }
    EXPECT_EQ(labels_only, expected) << "one result";
    EXPECT_EQ(labels_only_messages, expected_messages) << "one result";
}

// One allocation site of fragment_merge_mex: which block, the allocation
// the host sees, and the message its failure ends the call with.
struct site {
    std::string block;
    std::string allocation;
    std::string message;
};

const plugin_messages& merge_messages = fragment_merge_messages();
const std::string& intake_out_of_heap = merge_messages.heap_intake;
const std::string& result_out_of_heap = merge_messages.heap_result;
const std::string& set_out_of_heap = merge_messages.heap_label_set;
const std::string& list_out_of_heap = merge_messages.heap_label_list;
const std::string& mask_out_of_heap = merge_messages.heap_piece_mask;
const std::string& scratch_out_of_heap = merge_messages.heap_scratch;

// Fails each allocation of the call in turn and checks it against `sites`.
void expect_sites(const std::vector<const mxArray*>& args, const std::vector<site>& sites)
{
    std::vector<std::string> allocations;
    const std::vector<std::string> messages = sweep(test::fragment_merge(), 1, args, &allocations);
    ASSERT_EQ(allocations.size(), sites.size());
    for (std::size_t k = 0; k < sites.size(); ++k) {
        EXPECT_EQ(allocations[k], sites[k].allocation) << "allocation " << k + 1 << ": " << sites[k].block;
        EXPECT_EQ(messages[k], sites[k].message) << "allocation " << k + 1 << ": " << sites[k].block;
    }
}

TEST(FragmentMergeAllocationFaults, EachSiteEndsTheCallWithItsOwnMessage)
{
    // Label 1 in a 4-pixel and a 1-pixel piece, label 2 whole.
    array_ptr image = test::matrix(mxUINT8_CLASS, {{0, 0, 0, 0, 0, 0, 0},
                                                   {0, 1, 1, 0, 1, 0, 0},
                                                   {0, 1, 1, 0, 2, 2, 0},
                                                   {0, 0, 0, 0, 2, 2, 0},
                                                   {0, 0, 0, 0, 0, 0, 0}});
    std::vector<site> sites = {
        {"intake copy", "mxCalloc(35, 4)", intake_out_of_heap},
        // Without the rule's storage the labeller refuses the call.
        {"connectivity scalar", "mxCreateDoubleScalar(1, 1)", merge_messages.labeller},
        {"result", "mxCreateNumericMatrix_700(5, 7)", result_out_of_heap},
        {"bucket array", "mxCalloc(113, 16)", set_out_of_heap},
    };
    for (int b = 0; b < 113; ++b) sites.push_back({"bucket " + std::to_string(b), "mxCalloc(4, 4)", set_out_of_heap});
    const std::vector<site> rest = {
        {"membership index", "mxCalloc(128, 4)", set_out_of_heap},
        {"gather buffer", "mxCalloc(100, 4)", set_out_of_heap},
        {"label list", "mxCalloc(2, 4)", list_out_of_heap},
        {"box table", "mxCalloc(8, 4)", intake_out_of_heap},
        {"rank table", "mxCalloc(2, 4)", set_out_of_heap},
        {"label 1's piece mask", "mxCreateLogicalMatrix_700(4, 6)", mask_out_of_heap},
        {"label 1's window values", "mxCalloc(24, 4)", scratch_out_of_heap},
        {"label 1's piece sizes", "mxCalloc(3, 4)", scratch_out_of_heap},
        {"label 1's contact table", "mxCalloc(9, 4)", scratch_out_of_heap},
        {"label 1's targets", "mxCalloc(3, 4)", scratch_out_of_heap},
        {"label 1's best counts", "mxCalloc(3, 4)", scratch_out_of_heap},
        {"label 1's list of touched labels", "mxCalloc(64, 4)", scratch_out_of_heap},
        {"label 2's piece mask", "mxCreateLogicalMatrix_700(4, 4)", mask_out_of_heap},
    };
    sites.insert(sites.end(), rest.begin(), rest.end());
    expect_sites({image.get()}, sites);
}

TEST(FragmentMergeAllocationFaults, GrowingBucketsAndGatherBufferFailCleanly)
{
    // 120 one-pixel labels, more than four in bucket 3 of 113, label 3 split: the
    // bucket, the membership index and the gather buffer all grow, and label
    // 3's scratch runs.
    const int32_t M = 3;
    const int32_t N = 2 * 121 + 1;
    std::vector<double> values(static_cast<std::size_t>(M) * N, 0);
    for (int32_t k = 0; k < 120; ++k) values[(2 * k + 1) * M + 1] = k < 7 ? 3 + 113 * k : 1000 + k;
    values[(2 * 120 + 1) * M + 1] = 3;
    array_ptr image = test::from_values(mxUINT16_CLASS, M, N, values);

    std::vector<std::string> allocations;
    const std::vector<std::string> messages = sweep(test::fragment_merge(), 1, {image.get()}, &allocations);
    const std::vector<site> resizes = {
        {"bucket 3 doubles to 8 items", "mxRealloc(32)", set_out_of_heap},
        {"the gather buffer doubles to 200 values", "mxRealloc(800)", set_out_of_heap},
    };
    std::vector<site> seen;
    for (std::size_t k = 0; k < allocations.size(); ++k) {
        if (allocations[k].rfind("mxRealloc", 0) == 0) seen.push_back({"", allocations[k], messages[k]});
    }
    ASSERT_EQ(seen.size(), resizes.size()) << "one bucket and the gather buffer";
    for (std::size_t k = 0; k < resizes.size(); ++k) {
        EXPECT_EQ(seen[k].allocation, resizes[k].allocation) << resizes[k].block;
        EXPECT_EQ(seen[k].message, resizes[k].message) << resizes[k].block;
    }
    // The index is rebuilt, not resized, when the 97th label arrives.
    const auto rebuilt = std::find(allocations.begin(), allocations.end(), "mxCalloc(256, 4)");
    ASSERT_NE(rebuilt, allocations.end()) << "the membership index doubles to 256 slots";
    EXPECT_EQ(messages[rebuilt - allocations.begin()], set_out_of_heap) << "the membership index doubles";
}

}  // namespace
