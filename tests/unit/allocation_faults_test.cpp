// Every allocation of a call made to fail in turn: the call must end with
// the message of the site that failed, never crash, never leak.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_arrays.h"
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
    for (long k = 1; k <= static_cast<long>(clean.allocations.size()); ++k) {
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

    std::vector<std::string> allocations;
    const std::vector<std::string> messages = sweep(test::marker_flood(), 2, {marker.get(), mask.get()}, &allocations);
    EXPECT_EQ(allocations, (std::vector<std::string>{"mxCreateNumericMatrix_700(2, 11)",
                                                     "mxCreateDoubleMatrix_700(2, 11)", "mxCalloc(2, 4)",
                                                     "mxCalloc(2, 4)", "mxRealloc(16)", "mxRealloc(16)",
                                                     "mxRealloc(32)", "mxRealloc(32)"}));
    EXPECT_EQ(messages, std::vector<std::string>(allocations.size(), "Error: out of heap space.\n"));

    std::vector<std::string> labels_only;
    sweep(test::marker_flood(), 1, {marker.get(), mask.get()}, &labels_only);
    EXPECT_EQ(labels_only.size(), allocations.size() - 1) << "a distance image was made for one result";
}

TEST(FragmentMergeAllocationFaults, EachSiteEndsTheCallWithItsOwnMessage)
{
    // Label 1 in a 4-pixel and a 1-pixel piece, label 2 whole.
    array_ptr image = test::matrix(mxUINT8_CLASS, {{0, 0, 0, 0, 0, 0, 0},
                                                   {0, 1, 1, 0, 1, 0, 0},
                                                   {0, 1, 1, 0, 2, 2, 0},
                                                   {0, 0, 0, 0, 2, 2, 0},
                                                   {0, 0, 0, 0, 0, 0, 0}});
    std::vector<std::pair<std::string, std::string>> sites = {
        {"mxCalloc(35, 4)", "Error: out of heap space."},  // intake copy
        // Without the rule's storage the labeller refuses the call.
        {"mxCreateDoubleScalar(1, 1)", "Error occurred in Matlab bwlabel.\n"},
        {"mxCreateNumericMatrix_700(5, 7)", "Error: out of heap space.\n"},  // result
        {"mxCalloc(113, 16)", "Error: Out of heap space."},                 // bucket array
    };
    for (int b = 0; b < 113; ++b) sites.emplace_back("mxCalloc(4, 4)", "Error: Out of heap space.");
    const std::vector<std::pair<std::string, std::string>> rest = {
        {"mxCalloc(100, 4)", "Error: Out of heap space."},                 // gather buffer
        {"mxCalloc(2, 4)", "Error: Out of heap space.\n"},                 // label list
        {"mxCalloc(8, 4)", "Error: out of heap space."},                   // box table
        {"mxCalloc(2, 4)", "Error: Out of heap space."},                   // rank table
        {"mxCreateLogicalMatrix_700(4, 6)", "Error: Out of heap space.\n"},  // label 1's piece mask
        {"mxCalloc(24, 4)", "Error: out of heap space\n"},                 // window values
        {"mxCalloc(3, 4)", "Error: out of heap space\n"},                  // sizes
        {"mxCalloc(9, 4)", "Error: out of heap space\n"},                  // contact table
        {"mxCalloc(3, 4)", "Error: out of heap space\n"},                  // targets
        {"mxCalloc(3, 4)", "Error: out of heap space\n"},                  // best counts
        {"mxCreateLogicalMatrix_700(4, 4)", "Error: Out of heap space.\n"},  // label 2's piece mask
    };
    sites.insert(sites.end(), rest.begin(), rest.end());

    std::vector<std::string> allocations;
    const std::vector<std::string> messages = sweep(test::fragment_merge(), 1, {image.get()}, &allocations);
    ASSERT_EQ(allocations.size(), sites.size());
    for (std::size_t k = 0; k < sites.size(); ++k) {
        EXPECT_EQ(allocations[k], sites[k].first) << "allocation " << k + 1;
        EXPECT_EQ(messages[k], sites[k].second) << "allocation " << k + 1 << " (" << sites[k].first << ")";
    }
}

TEST(FragmentMergeAllocationFaults, GrowingBucketsAndGatherBufferFailCleanly)
{
    // 120 one-pixel labels, more than four in bucket 3 of 113, label 3 split: the
    // bucket and the gather buffer both grow, and label 3's scratch runs.
    const int32_t M = 3;
    const int32_t N = 2 * 121 + 1;
    std::vector<double> values(static_cast<std::size_t>(M) * N, 0);
    for (int32_t k = 0; k < 120; ++k) values[(2 * k + 1) * M + 1] = k < 7 ? 3 + 113 * k : 1000 + k;
    values[(2 * 120 + 1) * M + 1] = 3;
    array_ptr image = test::from_values(mxUINT16_CLASS, M, N, values);

    std::vector<std::string> allocations;
    const std::vector<std::string> messages = sweep(test::fragment_merge(), 1, {image.get()}, &allocations);
    int resizes = 0;
    for (std::size_t k = 0; k < allocations.size(); ++k) {
        if (allocations[k].rfind("mxRealloc", 0) == 0) {
            ++resizes;
            EXPECT_EQ(messages[k], "Error: Out of heap space.") << allocations[k];
        }
    }
    EXPECT_EQ(resizes, 2) << "one bucket and the gather buffer";
}

}  // namespace
