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
    auto clean = test::call_ok(p, nlhs, args);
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

}  // namespace
