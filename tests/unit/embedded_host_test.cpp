// The embedded host's own guarantees, which every plug-in test relies on:
// leaks and misuse are reported, an error reclaims what the call held, and
// fault injection fails exactly the allocation asked for.
#include <atomic>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host_arrays.h"
#include "plugin_messages.h"
#include "plugins.h"
#include "synthetic_regions.h"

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

// What the loader refuses, saying which file: one that is not there (with
// the system's reason after the colon), and a library that exports no
// mexFunction (the host's own array library).
std::string load_error(const std::string& path)
{
    try {
        embedded_host::plugin p(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "loaded";
}

TEST(EmbeddedHost, LoaderRefusesAMissingFileAndALibraryWithoutAnEntry)
{
    const std::string missing = std::string(MISBEHAVING_PLUGIN) + ".missing";
    const std::string prefix = "cannot load plug-in " + missing + ": ";
    const std::string refused = load_error(missing);
    EXPECT_EQ(refused.substr(0, prefix.size()), prefix) << refused;
    EXPECT_GT(refused.size(), prefix.size()) << "no reason given";
    EXPECT_EQ(load_error(NOT_A_PLUGIN), std::string("plug-in ") + NOT_A_PLUGIN + " exports no mexFunction");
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
    second.record_allocations = true;
    auto outcome = run_mode(5, second);
    EXPECT_TRUE(outcome.injected_failure);
    EXPECT_EQ(outcome.allocations,
              (std::vector<std::string>{"mxCalloc(100, 8)", "mxCreateDoubleMatrix_700(4, 4)",
                                        "mxCreateDoubleScalar(1, 1)"}));

    embedded_host::call_options beyond;
    beyond.fail_allocation = 4;
    EXPECT_FALSE(run_mode(5, beyond).injected_failure);

    // Counting goes on without the log: the second allocation still fails.
    embedded_host::call_options unrecorded;
    unrecorded.fail_allocation = 2;
    outcome = run_mode(5, unrecorded);
    EXPECT_TRUE(outcome.injected_failure);
    EXPECT_TRUE(outcome.allocations.empty());

    // The countdown is 64 bits wide on every system, Windows too: an
    // allocation number past 2^32 is not cut to its low bits, which would
    // fail this call's first allocation.
    embedded_host::call_options far;
    far.fail_allocation = (int64_t{1} << 32) + 1;
    outcome = run_mode(5, far);
    EXPECT_FALSE(outcome.injected_failure);
}

// Blocks of 2 MiB and more are mapped on their own (outside valgrind): they
// start zero like every other block, keep their bytes when moved to a
// larger or a smaller block, and go back without a trace, arrays included.
TEST(EmbeddedHost, LargeBlocksStartZeroAndKeepTheirBytesWhenMoved)
{
    const std::size_t sizes[] = {(std::size_t{2} << 20) - 1, std::size_t{2} << 20, (std::size_t{3} << 20) + 5};
    for (const std::size_t bytes : sizes) {
        auto* block = static_cast<unsigned char*>(mxCalloc(bytes, 1));
        ASSERT_NE(block, nullptr);
        std::size_t nonzero = 0;
        for (std::size_t k = 0; k < bytes; ++k) nonzero += block[k] != 0;
        EXPECT_EQ(nonzero, 0u) << bytes;
        for (std::size_t k = 0; k < bytes; ++k) block[k] = static_cast<unsigned char>(k * 7 + 1);
        const std::size_t grown = bytes * 2;
        block = static_cast<unsigned char*>(mxRealloc(block, grown));
        ASSERT_NE(block, nullptr);
        std::size_t changed = 0;
        for (std::size_t k = 0; k < bytes; ++k) changed += block[k] != static_cast<unsigned char>(k * 7 + 1);
        EXPECT_EQ(changed, 0u) << bytes;
        block[grown - 1] = 9;
        const std::size_t shrunk = 1000;
        block = static_cast<unsigned char*>(mxRealloc(block, shrunk));
        ASSERT_NE(block, nullptr);
        for (std::size_t k = 0; k < shrunk; ++k) changed += block[k] != static_cast<unsigned char>(k * 7 + 1);
        EXPECT_EQ(changed, 0u) << bytes;
        mxFree(block);
    }

    array_ptr image = embedded_host::create_array(mxINT32_CLASS, 1024, 1031);
    const auto* values = static_cast<const int32_t*>(mxGetData(image.get()));
    std::size_t nonzero = 0;
    for (std::size_t k = 0; k < std::size_t{1024} * 1031; ++k) nonzero += values[k] != 0;
    EXPECT_EQ(nonzero, 0u);

    // A call whose intake copy, result and piece mask are large: label 1 in
    // two opposite corners, whose second pixel touches nothing and is
    // cleared. Run whole, then ended by its last allocation failing, so
    // that the error reclaims large blocks too.
    array_ptr corners = embedded_host::create_array(mxUINT8_CLASS, 1500, 1500);
    auto* pixels = static_cast<unsigned char*>(mxGetData(corners.get()));
    pixels[0] = 1;
    pixels[1500 * 1500 - 1] = 1;
    embedded_host::call_options logged;
    logged.record_allocations = true;
    auto outcome = test::fragment_merge().call(1, {corners.get()}, logged);
    ASSERT_FALSE(outcome.failed) << outcome.message;
    EXPECT_TRUE(outcome.leaks.empty());
    EXPECT_TRUE(outcome.faults.empty());
    const auto* repaired = static_cast<const int32_t*>(mxGetData(outcome.results[0].get()));
    EXPECT_EQ(repaired[0], 1);
    EXPECT_EQ(repaired[1500 * 1500 - 1], 0);

    embedded_host::call_options last_fails;
    last_fails.fail_allocation = static_cast<int64_t>(outcome.allocations.size());
    outcome = test::fragment_merge().call(1, {corners.get()}, last_fails);
    EXPECT_TRUE(outcome.failed);
    EXPECT_TRUE(outcome.injected_failure);
    EXPECT_TRUE(outcome.faults.empty());
}

TEST(EmbeddedHost, ACallInsideACallFailsItsHostFunctionAndLeavesTheOuterCallWhole)
{
    // The stand-in labeller runs a plug-in call of its own, which must not
    // share or reclaim what fragment_merge_mex holds.
    array_ptr image = test::matrix(mxUINT8_CLASS, {{1, 0, 1}});
    bool refused = false;
    embedded_host::register_function("bwlabel", [&](int, mxArray*[], int, mxArray*[]) {
        try {
            run_mode(0);
        } catch (const std::logic_error&) {
            refused = true;
            throw;
        }
        return 0;
    });
    embedded_host::call_outcome outcome = test::fragment_merge().call(1, {image.get()});
    embedded_host::register_builtin_functions();
    EXPECT_TRUE(refused);
    EXPECT_EQ(outcome.message, fragment_merge_messages().labeller);
    EXPECT_TRUE(outcome.faults.empty());
    EXPECT_TRUE(run_mode(0).results.size() == 1) << "the thread's ledger is closed again";
}

// Calls on several threads at once, as the Python package makes them: each
// thread's call keeps its own ledger.

// Starts `count` threads running body(t) together, and joins them.
template <typename Body>
void run_together(int count, Body body)
{
    std::atomic<int> waiting{count};
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
        threads.emplace_back([&, t] {
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            body(t);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

struct threaded_case {
    const embedded_host::plugin* plugin;
    int nlhs;
    std::vector<array_ptr> args;
    std::vector<array_ptr> expected;  // the results of a serial call
};

// Seeded cases for both plug-ins: split labels to repair, markers to grow
// through a mask with distances.
std::vector<threaded_case> threaded_cases()
{
    std::vector<threaded_case> cases;
    std::mt19937_64 rng(7);
    for (int k = 0; k < 8; ++k) {
        const int32_t M = 20 + 5 * k, N = 41 - 3 * k;
        const std::vector<int32_t> region = reference::grow_regions(rng, M, N, 30 + 10 * k);
        threaded_case c;
        if (k % 2 == 0) {
            std::vector<double> image(region.size());
            for (std::size_t i = 0; i < region.size(); ++i) image[i] = region[i] % 17;  // shared labels split
            c.plugin = &test::fragment_merge();
            c.nlhs = 1;
            c.args.push_back(test::from_values(mxUINT16_CLASS, M, N, image));
        } else {
            std::vector<double> marker(region.size(), 0), mask(region.size());
            for (std::size_t i = 0; i < region.size(); ++i) mask[i] = region[i] % 5 != 0;
            for (int32_t m = 1; m <= 6; ++m) marker[rng() % region.size()] = m;
            c.plugin = &test::marker_flood();
            c.nlhs = 2;
            c.args.push_back(test::from_values(mxINT32_CLASS, M, N, marker));
            c.args.push_back(test::from_values(mxLOGICAL_CLASS, M, N, mask));
        }
        cases.push_back(std::move(c));
    }
    for (threaded_case& c : cases) {
        std::vector<const mxArray*> args;
        for (const array_ptr& a : c.args) args.push_back(a.get());
        c.expected = test::call_ok(*c.plugin, c.nlhs, args).results;
    }
    return cases;
}

TEST(EmbeddedHostThreads, ConcurrentCallsOfBothPluginsGiveTheSerialResults)
{
    const std::vector<threaded_case> cases = threaded_cases();
    const int threads = 8, rounds = 3;
    // One slot per thread: the first thing that went wrong there.
    std::vector<std::string> trouble(threads);
    run_together(threads, [&](int t) {
        for (int round = 0; round < rounds && trouble[t].empty(); ++round) {
            for (std::size_t k = 0; k < cases.size() && trouble[t].empty(); ++k) {
                const threaded_case& c = cases[(k + t) % cases.size()];
                std::vector<const mxArray*> args;
                for (const array_ptr& a : c.args) args.push_back(a.get());
                embedded_host::call_outcome outcome = c.plugin->call(c.nlhs, args);
                const std::string where = "case " + std::to_string((k + t) % cases.size()) + ": ";
                if (outcome.failed) trouble[t] = where + "failed: " + outcome.message;
                else if (!outcome.leaks.empty()) trouble[t] = where + "leaked " + outcome.leaks[0];
                else if (!outcome.faults.empty()) trouble[t] = where + "host fault " + outcome.faults[0];
                else if (outcome.results.size() != c.expected.size()) trouble[t] = where + "result count";
                for (std::size_t r = 0; trouble[t].empty() && r < c.expected.size(); ++r) {
                    const auto same = test::same_array(outcome.results[r].get(), c.expected[r].get());
                    if (!same) trouble[t] = where + "result " + std::to_string(r) + ": " + same.message();
                }
            }
        }
    });
    for (int t = 0; t < threads; ++t) EXPECT_EQ(trouble[t], "") << "thread " << t;
}

TEST(EmbeddedHostThreads, EachThreadKeepsItsOwnLedger)
{
    // Thread 0 fails its second allocation on every call; thread 1 makes
    // clean calls of the same plug-in meanwhile; thread 2 creates and
    // destroys arrays outside any call, which no call may count, reclaim or
    // report.
    const int rounds = 200;
    std::vector<std::string> trouble(3);
    run_together(3, [&](int t) {
        for (int round = 0; round < rounds && trouble[t].empty(); ++round) {
            if (t == 0) {
                embedded_host::call_options second;
                second.fail_allocation = 2;
                second.record_allocations = true;
                embedded_host::call_outcome outcome = run_mode(5, second);
                if (!outcome.injected_failure || !outcome.leaks.empty() || !outcome.faults.empty() ||
                    outcome.allocations != std::vector<std::string>{"mxCalloc(100, 8)", "mxCreateDoubleMatrix_700(4, 4)",
                                                                    "mxCreateDoubleScalar(1, 1)"}) {
                    trouble[t] = "injected call, round " + std::to_string(round);
                }
            } else if (t == 1) {
                embedded_host::call_options recorded;
                recorded.record_allocations = true;
                embedded_host::call_outcome outcome = run_mode(0, recorded);
                if (outcome.failed || outcome.injected_failure || !outcome.leaks.empty() || !outcome.faults.empty() ||
                    outcome.allocations != std::vector<std::string>{"mxCreateDoubleScalar(1, 1)"}) {
                    trouble[t] = "clean call, round " + std::to_string(round);
                }
            } else {
                array_ptr a = embedded_host::create_array(mxDOUBLE_CLASS, 4, 4);
                array_ptr b = embedded_host::create_array(mxLOGICAL_CLASS, 2, 3);
                mxGetPr(a.get())[15] = round;
                std::this_thread::yield();
                if (mxGetPr(a.get())[15] != round) trouble[t] = "array changed, round " + std::to_string(round);
            }
        }
    });
    for (int t = 0; t < 3; ++t) EXPECT_EQ(trouble[t], "") << "thread " << t;
}

// What a thread keeps of its own (its ledger, the labeller's scratch) goes
// when the thread ends: many short-lived threads, each with a call, a
// question to the labeller and an array of its own, end cleanly. (With
// MinGW-w64 both were once C++ thread_locals, which it released after their
// own storage: a thread's end now and then crashed or hung the process, and
// under Wine's heap checks every run failed.)
TEST(EmbeddedHostThreads, ThreadsEndCleanlyAfterTheirCalls)
{
    const array_ptr mask = test::matrix(mxLOGICAL_CLASS, {{1, 0, 1}, {0, 0, 1}});
    const array_ptr four = test::matrix(mxDOUBLE_CLASS, {{4}});
    for (int batch = 0; batch < 10; ++batch) {
        std::vector<std::string> trouble(8);
        run_together(8, [&](int t) {
            array_ptr kept = embedded_host::create_array(mxDOUBLE_CLASS, 2, 2);
            if (run_mode(0).failed) trouble[t] = "a clean call failed";
            mxArray* results[2] = {nullptr, nullptr};
            mxArray* args[2] = {mask.get(), four.get()};
            if (embedded_host::bwlabel(2, results, 2, args) != 0) trouble[t] = "the labeller failed";
            mxDestroyArray(results[0]);
            mxDestroyArray(results[1]);
        });
        for (int t = 0; t < 8; ++t) ASSERT_EQ(trouble[t], "") << "batch " << batch << ", thread " << t;
    }
}

}  // namespace
