// The embedded host's own guarantees, which every plug-in test relies on:
// leaks and misuse are reported, an error reclaims what the call held, and
// fault injection fails exactly the allocation asked for.
#include <string>

#include <gtest/gtest.h>

#include "host_arrays.h"

namespace {

using embedded_host::array_ptr;

const embedded_host::plugin& misbehaving()
{
    static const embedded_host::plugin p(MISBEHAVING_PLUGIN);
    return p;
}

embedded_host::call_outcome run_mode(int mode, const embedded_host::call_options& options = {})
{
    array_ptr m = test::matrix(mxDOUBLE_CLASS, {{static_cast<double>(mode)}});
    return misbehaving().call(1, {m.get()}, options);
}

TEST(EmbeddedHost, CleanCallHandsOverItsResult)
{
    auto outcome = run_mode(0);
    EXPECT_FALSE(outcome.failed);
    EXPECT_TRUE(outcome.leaks.empty());
    EXPECT_TRUE(outcome.faults.empty());
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(mxGetScalar(outcome.results[0].get()), 0.0);
}

TEST(EmbeddedHost, ReportsWhatANormalReturnStillHolds)
{
    EXPECT_EQ(run_mode(1).leaks, std::vector<std::string>{"block of 40 bytes still held"});
    EXPECT_EQ(run_mode(2).leaks, std::vector<std::string>{"array logical 2x3 still held"});
}

TEST(EmbeddedHost, ReportsFreesOfWhatTheCallDoesNotHold)
{
    EXPECT_EQ(run_mode(3).faults, std::vector<std::string>{"mxFree of a block the call does not hold"});
    EXPECT_EQ(run_mode(4).faults,
              std::vector<std::string>{"mxDestroyArray of an array the call does not own"});
}

TEST(EmbeddedHost, ErrorReclaimsEverythingAndDiscardsResults)
{
    auto outcome = run_mode(5);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.message, "stopped\n");
    EXPECT_TRUE(outcome.leaks.empty());
    EXPECT_TRUE(outcome.results.empty());
}

TEST(EmbeddedHost, UnsetResultIsAnError)
{
    auto outcome = run_mode(6);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.message, "One or more output arguments not assigned during call.");
}

TEST(EmbeddedHost, FaultInjectionFailsTheChosenAllocation)
{
    embedded_host::call_options second;
    second.fail_allocation = 2;
    auto outcome = run_mode(5, second);
    EXPECT_TRUE(outcome.injected_failure);
    EXPECT_EQ(outcome.allocations,
              (std::vector<std::string>{"mxCalloc(100, 8)", "mxCreateDoubleMatrix_700(4, 4)",
                                        "mxCreateDoubleScalar(1, 1)"}));

    embedded_host::call_options beyond;
    beyond.fail_allocation = 4;
    EXPECT_FALSE(run_mode(5, beyond).injected_failure);
}

}  // namespace
