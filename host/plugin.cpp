// The loader: opens a plug-in and runs calls of its mexFunction the way a
// host does, with a ledger around each call.
#include <exception>
#include <string>
#include <vector>

#include "call_aborted.h"
#include "call_ledger.h"
#include "embedded_host.h"
#include "shared_library.h"

namespace embedded_host {

plugin::plugin(const std::string& path) : path_(path)
{
    std::string why;
    handle_ = shared_library::open(path, &why);
    if (handle_ == nullptr) throw std::runtime_error("cannot load plug-in " + path + ": " + why);
    entry_ = reinterpret_cast<entry>(shared_library::find(handle_, "mexFunction"));
    if (entry_ == nullptr) {
        shared_library::close(handle_);
        throw std::runtime_error("plug-in " + path + " exports no mexFunction");
    }
}

plugin::~plugin() { shared_library::close(handle_); }

call_outcome plugin::call(int nlhs, const std::vector<const mxArray*>& args,
                          const call_options& options) const
{
    // Like MATLAB, a call that asks for no result still gets one slot, for
    // the answer variable.
    std::vector<mxArray*> slots(static_cast<std::size_t>(nlhs < 1 ? 1 : nlhs), nullptr);
    std::vector<const mxArray*> argv(args);
    call_outcome outcome;

    ledger::call_ledger& calls = ledger::this_thread();
    calls.open(options.fail_allocation, options.record_allocations);
    try {
        entry_(nlhs, slots.data(), static_cast<int>(argv.size()), argv.data());
    } catch (const call_aborted& error) {
        outcome.failed = true;
        outcome.message = error.message();
    } catch (const std::exception& error) {
        outcome.failed = true;
        outcome.message = std::string("host error: ") + error.what();
    } catch (...) {
        outcome.failed = true;
        outcome.message = "host error: the plug-in threw an unknown exception";
    }
    if (!outcome.failed) {
        for (int k = 0; k < nlhs; ++k) {
            if (slots[static_cast<std::size_t>(k)] == nullptr) {
                outcome.failed = true;
                outcome.message = "One or more output arguments not assigned during call.";
            }
        }
    }

    // An error discards the result slots with everything else the call held.
    ledger::report r = calls.close(slots.data(), outcome.failed ? 0 : static_cast<int>(slots.size()),
                                          outcome.failed);
    outcome.leaks = std::move(r.leaks);
    outcome.faults = std::move(r.faults);
    outcome.allocations = std::move(r.allocations);
    outcome.injected_failure = r.injected_failure;
    if (!outcome.failed) {
        for (mxArray* a : slots) {
            if (a != nullptr) outcome.results.emplace_back(a);
        }
    }
    return outcome;
}

}  // namespace embedded_host
