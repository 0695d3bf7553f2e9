/*
 * Keeps the record of one plug-in call from start to end. Opening resets the counters and lists,
 * the header's inline operations fill them while the call runs, and closing hands over the
 * results, reclaims the rest and returns the findings.
 */
#include "call_ledger.h"

#include <cstdlib>
#include <stdexcept>

#include "array_storage.h"
#include "embedded_host.h"
#include "zeroed_block.h"

namespace embedded_host::ledger {

void call_ledger::open(int64_t fail_allocation, bool record_allocations)
{
    // A call started from inside another on the same thread (a host
    // function running a plug-in) would share, and at its end reclaim, what
    // the outer call holds.
    if (open_) throw std::logic_error("a plug-in call is already running on this thread");
    open_ = true;
    record_ = record_allocations;
    // Counting starts at 1 before the comparison, so 0 never matches and nothing fails.
    fail_at_ = fail_allocation;
    counted_ = 0;
    paused_ = 0;
    injected_ = false;
    faults_.clear();
    allocations_.clear();
}

report call_ledger::close(mxArray* const* results, int result_count, bool aborted)
{
    report r;
    // Results leave the table first, or the drain below would destroy arrays the caller now owns.
    for (int k = 0; k < result_count; ++k) {
        if (results[k] != nullptr) arrays_.erase(results[k]);
    }
    // With the flag down, release_array answers no_call and leaves the table being drained alone.
    open_ = false;  // from here mxDestroyArray releases outright
    arrays_.drain([&](void* key, char) {
        auto* a = static_cast<mxArray*>(key);
        if (!aborted) {
            // A held 2 by 3 double gives "array double 2x3 still held".
            r.leaks.push_back(std::string("array ") + class_name(a->class_id) + " " + std::to_string(a->m) + "x" +
                              std::to_string(a->n) + " still held");
        }
        mxDestroyArray(a);
    });
    blocks_.drain([&](void* block, std::size_t bytes) {
        if (!aborted) r.leaks.push_back("block of " + std::to_string(bytes) + " bytes still held");
        embedded_host::release_block(block);
    });
    r.faults.swap(faults_);
    r.allocations.swap(allocations_);
    r.injected_failure = injected_;
    return r;
}

// Runs before the failure check, so an allocation made to fail is logged too.
void call_ledger::log(const allocation& what)
{
    std::string line = what.site;
    line += '(';
    line += std::to_string(what.first);
    if (what.second_given) {
        line += ", ";
        line += std::to_string(what.second);
    }
    line += ')';
    allocations_.push_back(std::move(line));
}

}  // namespace embedded_host::ledger
