// What every fuzzed plug-in call is held to, and how a broken rule is
// reported: the call, what it left, and an abort, which libFuzzer records
// as a crash with the input that caused it.
#ifndef LABELMEX_FUZZ_CALL_CHECKS_H
#define LABELMEX_FUZZ_CALL_CHECKS_H

#include <cstddef>
#include <string>

#include "embedded_host.h"
#include "plugin_call.h"

// Blocks above this size cannot be had (the sanitizer's allocator returns
// null, see call_checks.cpp): a plug-in sizing a table by a huge label
// value meets an exhausted heap, as it would in a host, instead of taking
// gigabytes of the machine.
constexpr std::size_t allocation_cap_bytes = std::size_t{64} << 20;

[[noreturn]] void report_fault(const std::string& what, const plugin_call& call,
                               const embedded_host::call_outcome& outcome);

inline void expect(bool holds, const std::string& what, const plugin_call& call,
                   const embedded_host::call_outcome& outcome)
{
    if (!holds) report_fault(what, call, outcome);
}

// Runs the call through `plugin`, failing the allocation it names, with
// the allocation log kept, and checks the host rules below.
embedded_host::call_outcome run_call(const embedded_host::plugin& plugin, const plugin_call& call);

// Every call: no host fault, no leak after a normal return, the arguments
// unchanged, and an injected allocation failure never ignored silently
// unless the call still gave a correct result (checked by the caller).
void check_host_rules(const plugin_call& call, const embedded_host::call_outcome& outcome);

// The call ran out of memory honestly: its last allocation asked for more
// than the cap, and nothing was injected.
bool exceeded_allocation_cap(const embedded_host::call_outcome& outcome);

// With LABELMEX_FUZZ_SHOW set, prints the call and how it ended: for
// checking what a new seed decodes to.
void show(const plugin_call& call, const embedded_host::call_outcome& outcome);

// "double 3x4 complex", "uint8 2^31 x 1 shape only", ...
std::string describe(const fuzz_argument& a);

#endif
