/*
 * Gives the tests one shared instance of each plug-in and wraps calls on them in checks. The
 * accessors build their plug-in on first use and return the same object afterwards; the wrappers
 * record test failures but still hand back the outcome or message.
 */
#include "plugins.h"

#include "plugin_choice.h"

namespace test {

const embedded_host::plugin& marker_flood()
{
    static const embedded_host::plugin p(chosen_plugin(MARKER_FLOOD_PLUGIN, MARKER_FLOOD_PORTABLE_PLUGIN));
    return p;
}

const embedded_host::plugin& fragment_merge()
{
    static const embedded_host::plugin p(chosen_plugin(FRAGMENT_MERGE_PLUGIN, FRAGMENT_MERGE_PORTABLE_PLUGIN));
    return p;
}

embedded_host::call_outcome call_ok(const embedded_host::plugin& p, int nlhs,
                                    const std::vector<const mxArray*>& args,
                                    const embedded_host::call_options& options)
{
    embedded_host::call_outcome outcome = p.call(nlhs, args, options);
    // EXPECT, not ASSERT, which cannot be used in a function that returns a value; callers
    // therefore get the outcome even after a failure.
    EXPECT_FALSE(outcome.failed) << "call failed: " << outcome.message;
    EXPECT_TRUE(outcome.leaks.empty()) << "leaked: " << ::testing::PrintToString(outcome.leaks);
    EXPECT_TRUE(outcome.faults.empty()) << "host faults: " << ::testing::PrintToString(outcome.faults);
    return outcome;
}

std::string call_error(const embedded_host::plugin& p, int nlhs,
                       const std::vector<const mxArray*>& args)
{
    embedded_host::call_outcome outcome = p.call(nlhs, args);
    EXPECT_TRUE(outcome.failed) << "call succeeded";
    // Leaks are not checked on this path, only faults.
    EXPECT_TRUE(outcome.faults.empty()) << "host faults: " << ::testing::PrintToString(outcome.faults);
    return outcome.message;
}

}  // namespace test
