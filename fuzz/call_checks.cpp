/*
 * Runs one plug-in call in the embedded host and aborts the process when the outcome breaks a host
 * rule. run_call drives it: it makes the call, prints it on request, then checks it, and a check
 * that does not hold goes through expect to report_fault, which prints the same account and
 * aborts. exceeded_allocation_cap stands apart, reading the allocation log that run_call asks for
 * to tell whether the last request was above the cap.
 */
#include "call_checks.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

// Allocations above the cap return null rather than ending the process,
// which is how a host's allocator answers; the plug-in then has to refuse
// the call with its own message. The fuzzer's link order puts the C++
// library before the shared sanitizer runtime, which is harmless here. The
// name is the runtime's, reserved as it is.
extern "C" const char* __asan_default_options()  // NOLINT(bugprone-reserved-identifier)
{
    // The 64 here and allocation_cap_bytes in the header state the same limit; change one without
    // the other and exceeded_allocation_cap misjudges requests that fall between the two.
    return "allocator_may_return_null=1:max_allocation_size_mb=64:verify_asan_link_order=0";
}

namespace {

std::string escaped(const std::string& s)
{
    std::string out;
    // Keeps a message that holds newlines on its one line of the report.
    for (const char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

}  // namespace

std::string describe(const fuzz_argument& a)
{
    std::ostringstream s;
    s << embedded_host::class_name(a.class_id) << " (class " << a.class_id << ") ";
    for (std::size_t k = 0; k < a.dims.size(); ++k) s << (k ? " x " : "") << a.dims[k];
    if (a.complex) s << " complex";
    if (a.sparse) s << " sparse";
    if (a.shape_only) s << " shape only";
    return s.str();
}

namespace {

void print(const plugin_call& call, const embedded_host::call_outcome& outcome)
{
    std::fprintf(stderr, "  call: %d result(s), %zu argument(s), allocation to fail: %ld\n", call.nlhs,
                 call.args.size(), call.fail_allocation);
    for (const fuzz_argument& a : call.args) std::fprintf(stderr, "  argument: %s\n", describe(a).c_str());
    std::fprintf(stderr, "  outcome: %s \"%s\", %zu result(s), injected: %s\n", outcome.failed ? "failed" : "returned",
                 escaped(outcome.message).c_str(), outcome.results.size(), outcome.injected_failure ? "yes" : "no");
    for (const std::string& leak : outcome.leaks) std::fprintf(stderr, "  leak: %s\n", leak.c_str());
    for (const std::string& fault : outcome.faults) std::fprintf(stderr, "  host fault: %s\n", fault.c_str());
    if (!outcome.allocations.empty()) {
        std::fprintf(stderr, "  allocations: %zu, last %s\n", outcome.allocations.size(), outcome.allocations.back().c_str());
    }
}

}  // namespace

void report_fault(const std::string& what, const plugin_call& call, const embedded_host::call_outcome& outcome)
{
    std::fprintf(stderr, "\nFAULT: %s\n", what.c_str());
    print(call, outcome);
    std::abort();
}

void show(const plugin_call& call, const embedded_host::call_outcome& outcome)
{
    // Static, so the environment is read at the first call and a later change has no effect.
    static const bool wanted = std::getenv("LABELMEX_FUZZ_SHOW") != nullptr;
    if (wanted) print(call, outcome);
}

void check_host_rules(const plugin_call& call, const embedded_host::call_outcome& outcome)
{
    expect(outcome.faults.empty(), "the call misused the host", call, outcome);
    // A failed call may leave blocks behind, which are then the host's to reclaim; the arguments
    // below are compared either way.
    expect(outcome.failed || outcome.leaks.empty(), "the call returned holding blocks or arrays", call, outcome);
    for (const fuzz_argument& a : call.args) expect(unchanged(a), "the call wrote into an argument", call, outcome);
}

embedded_host::call_outcome run_call(const embedded_host::plugin& plugin, const plugin_call& call)
{
    embedded_host::call_options options;
    options.fail_allocation = call.fail_allocation;
    options.record_allocations = true;  // for telling an honest out-of-heap refusal
    embedded_host::call_outcome outcome = plugin.call(call.nlhs, call.arrays(), options);
    // Shown before the checks, since a broken rule ends the process there.
    show(call, outcome);
    check_host_rules(call, outcome);
    return outcome;
}

bool exceeded_allocation_cap(const embedded_host::call_outcome& outcome)
{
    if (outcome.injected_failure || outcome.allocations.empty()) return false;
    const std::string& last = outcome.allocations.back();
    unsigned long long a = 0, b = 0;
    unsigned long long bytes = 0;
    if (std::sscanf(last.c_str(), "mxCalloc(%llu, %llu)", &a, &b) == 2) {
        // A product that overflows is above any cap. mxCalloc(16777217, 4) asks for 67108868
        // bytes, 4 over the cap, and gives true; 16777216 entries meet it exactly and give false.
        return __builtin_mul_overflow(a, b, &bytes) || bytes > allocation_cap_bytes;
    }
    if (std::sscanf(last.c_str(), "mxRealloc(%llu)", &a) == 1) return a > allocation_cap_bytes;
    return false;
}
