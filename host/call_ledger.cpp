#include "call_ledger.h"

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "array_storage.h"
#include "embedded_host.h"

namespace embedded_host::ledger {
namespace {

struct call_state {
    bool open = false;
    long fail_at = 0;
    long counted = 0;
    int paused = 0;
    bool injected = false;
    std::unordered_map<void*, std::size_t> blocks;
    std::unordered_set<mxArray*> arrays;
    std::vector<std::string> faults;
    std::vector<std::string> allocations;
};

// Each thread's call has its own ledger: calls on different threads run
// at the same time without seeing each other's blocks, arrays or fault
// injection, and host-side code on a thread outside any call creates and
// destroys arrays untracked even while other threads are in calls.
call_state& state()
{
    thread_local call_state s;
    return s;
}

}  // namespace

void open_call(long fail_allocation)
{
    call_state& s = state();
    s = call_state{};
    s.open = true;
    s.fail_at = fail_allocation;
}

bool in_call() { return state().open; }

report close_call(mxArray* const* results, int result_count, bool aborted)
{
    call_state& s = state();
    report r;
    for (int k = 0; k < result_count; ++k) {
        if (results[k] != nullptr) s.arrays.erase(results[k]);
    }
    s.open = false;  // from here mxDestroyArray releases outright
    for (mxArray* a : s.arrays) {
        if (!aborted) {
            r.leaks.push_back(std::string("array ") + class_name(a->class_id) + " " +
                              std::to_string(a->m) + "x" + std::to_string(a->n) +
                              " still held");
        }
        mxDestroyArray(a);
    }
    for (auto& [block, bytes] : s.blocks) {
        if (!aborted) r.leaks.push_back("block of " + std::to_string(bytes) + " bytes still held");
        std::free(block);
    }
    r.faults = std::move(s.faults);
    r.allocations = std::move(s.allocations);
    r.injected_failure = s.injected;
    s = call_state{};
    return r;
}

void pause_counting() { ++state().paused; }
void resume_counting() { --state().paused; }

void note_fault(const std::string& what)
{
    if (state().open) state().faults.push_back(what);
}

bool next_allocation_fails(const std::string& description)
{
    call_state& s = state();
    if (!s.open || s.paused > 0) return false;
    ++s.counted;
    s.allocations.push_back(description);
    if (s.counted == s.fail_at) {
        s.injected = true;
        return true;
    }
    return false;
}

void track_block(void* block, std::size_t bytes)
{
    call_state& s = state();
    if (s.open) s.blocks[block] = bytes;
}

bool untrack_block(void* block, std::size_t* bytes)
{
    auto found = state().blocks.find(block);
    if (found == state().blocks.end()) return false;
    if (bytes != nullptr) *bytes = found->second;
    state().blocks.erase(found);
    return true;
}

bool holds_block(void* block) { return state().blocks.count(block) > 0; }

void track_array(mxArray* a)
{
    call_state& s = state();
    if (s.open) s.arrays.insert(a);
}

bool untrack_array(mxArray* a) { return state().arrays.erase(a) > 0; }

}  // namespace embedded_host::ledger
