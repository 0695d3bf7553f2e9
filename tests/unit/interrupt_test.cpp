// A requested interrupt (Ctrl-C in a Python call) stops a repair at its
// next question to the host's labeller: the call ends with the plug-in's
// own labeller error and the host reclaims everything it held.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_arrays.h"
#include "plugin_messages.h"
#include "plugins.h"

namespace {

using embedded_host::array_ptr;
using test::matrix;

// Requests an interrupt for one test and always withdraws it, so that no
// other test of the process sees it.
class interrupt_requested_here {
public:
    interrupt_requested_here() { embedded_host::request_interrupt(); }
    ~interrupt_requested_here() { embedded_host::clear_interrupt(); }
    interrupt_requested_here(const interrupt_requested_here&) = delete;
    interrupt_requested_here& operator=(const interrupt_requested_here&) = delete;
};

TEST(Interrupt, StopsTheRepairAtTheLabellerWithThePluginsMessage)
{
    // Label 1 falls into two pieces, so an uninterrupted call has work to do.
    array_ptr image = matrix(mxUINT8_CLASS, {{0, 0, 0, 0, 0, 0, 0},
                                             {0, 1, 1, 0, 1, 0, 0},
                                             {0, 1, 1, 0, 2, 2, 0},
                                             {0, 0, 0, 0, 2, 2, 0},
                                             {0, 0, 0, 0, 0, 0, 0}});
    {
        interrupt_requested_here ctrl_c;
        embedded_host::call_outcome outcome = test::fragment_merge().call(1, {image.get()});
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.message, fragment_merge_messages().labeller);
        EXPECT_TRUE(outcome.results.empty());
        EXPECT_TRUE(outcome.leaks.empty()) << ::testing::PrintToString(outcome.leaks);
        EXPECT_TRUE(outcome.faults.empty()) << ::testing::PrintToString(outcome.faults);

        // An image without labels asks the labeller nothing, so nothing
        // stops it; marker_flood_mex asks nothing either.
        array_ptr background = matrix(mxUINT8_CLASS, {{0, 0}, {0, 0}});
        test::call_ok(test::fragment_merge(), 1, {background.get()});
        array_ptr mask = matrix(mxLOGICAL_CLASS, {{1, 1}, {1, 1}});
        test::call_ok(test::marker_flood(), 1, {background.get(), mask.get()});
    }

    // Withdrawn, the same call repairs as ever: the stray pixel joins 2.
    embedded_host::call_outcome outcome = test::call_ok(test::fragment_merge(), 1, {image.get()});
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_TRUE(test::same_array(outcome.results[0].get(), matrix(mxINT32_CLASS, {{0, 0, 0, 0, 0, 0, 0},
                                                                                  {0, 1, 1, 0, 2, 0, 0},
                                                                                  {0, 1, 1, 0, 2, 2, 0},
                                                                                  {0, 0, 0, 0, 2, 2, 0},
                                                                                  {0, 0, 0, 0, 0, 0, 0}})
                                                                    .get()));
}

TEST(Interrupt, LabellerSetsNoResultWhileRequested)
{
    array_ptr mask = matrix(mxLOGICAL_CLASS, {{1, 0, 1}});
    array_ptr four = matrix(mxDOUBLE_CLASS, {{4}});
    mxArray* args[] = {mask.get(), four.get()};
    mxArray* results[2] = {nullptr, nullptr};
    {
        interrupt_requested_here ctrl_c;
        EXPECT_TRUE(embedded_host::interrupt_requested());
        EXPECT_NE(embedded_host::bwlabel(2, results, 2, args), 0);
        EXPECT_EQ(results[0], nullptr);
        EXPECT_EQ(results[1], nullptr);
    }
    EXPECT_FALSE(embedded_host::interrupt_requested());
    ASSERT_EQ(embedded_host::bwlabel(2, results, 2, args), 0);
    array_ptr components(results[0]);
    array_ptr count(results[1]);
    EXPECT_EQ(mxGetScalar(count.get()), 2.0);
}

}  // namespace
