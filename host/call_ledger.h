// What the host records about the plug-in call in progress on a thread:
// every block and array the call creates, so that an error can reclaim
// them and a normal return can be checked for leaks; and the countdown of
// fault injection.
//
// Private to the host libraries: the loader opens and closes calls, the
// plug-in services pause counting around host functions, and the array
// library and the allocator record what a call holds. Each host operation
// looks up its thread's ledger once and works on it; the small operations
// are inline, since a plug-in may make millions of small arrays in a call.
#ifndef LABELMEX_HOST_CALL_LEDGER_H
#define LABELMEX_HOST_CALL_LEDGER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mex.h"
#include "pointer_table.h"

namespace embedded_host::ledger {

// A counted allocation, as the call's log shows it: "site(first, second)",
// or "site(first)" when `second_given` is false.
struct allocation {
    const char* site;
    std::size_t first;
    std::size_t second;
    bool second_given;
};

// Whether a pointer given back to the host was the call's to give.
enum class holding {
    no_call,   // no call is open on this thread: host-side code releases freely
    held,      // the call held it; it is no longer recorded
    not_held,  // the call holds no such block or array
};

struct report {
    std::vector<std::string> leaks;
    std::vector<std::string> faults;
    std::vector<std::string> allocations;
    bool injected_failure = false;
};

class call_ledger {
public:
    // `fail_allocation`: 1-based number of the counted allocation to fail,
    // 0 for none. `record_allocations`: keep the log of counted allocations
    // (formatted only then). std::logic_error when a call is open already.
    void open(int64_t fail_allocation, bool record_allocations);
    // Ends the call: the arrays in `results` pass to the caller, everything
    // else the call still holds is reclaimed (and, after a normal return,
    // reported).
    report close(mxArray* const* results, int result_count, bool aborted);

    // Host functions run with fault injection and counting paused.
    void pause_counting() { ++paused_; }
    void resume_counting() { --paused_; }
    void note_fault(const char* what)
    {
        if (open_) faults_.emplace_back(what);
    }

    // A counted allocation is about to happen: counts it and says whether
    // it must fail. Outside a call, or while a host function runs, nothing
    // fails.
    bool next_allocation_fails(const allocation& what)
    {
        if (!open_ || paused_ > 0) return false;
        ++counted_;
        if (record_) log(what);
        if (counted_ != fail_at_) return false;
        injected_ = true;
        return true;
    }

    // Ownership of blocks and arrays made during a call (outside a call,
    // nothing is recorded). `bytes`, when given, receives the size of a
    // held block.
    void track_block(void* block, std::size_t bytes)
    {
        if (open_) blocks_.insert(block, bytes);
    }
    holding release_block(void* block, std::size_t* bytes = nullptr)
    {
        if (!open_) return holding::no_call;
        return blocks_.erase(block, bytes) ? holding::held : holding::not_held;
    }
    void track_array(mxArray* a)
    {
        if (open_) arrays_.insert(a, 0);
    }
    holding release_array(mxArray* a)
    {
        if (!open_) return holding::no_call;
        return arrays_.erase(a) ? holding::held : holding::not_held;
    }

private:
    void log(const allocation& what);

    bool open_ = false;
    bool record_ = false;
    int64_t fail_at_ = 0;  // 64 bits everywhere: long has 32 on Windows
    int64_t counted_ = 0;
    int paused_ = 0;
    bool injected_ = false;
    pointer_table<std::size_t> blocks_;  // block -> bytes asked for
    pointer_table<char> arrays_;
    std::vector<std::string> faults_;
    std::vector<std::string> allocations_;
};

// The ledger of the calling thread. Each thread's call has its own: calls
// on different threads run at the same time without seeing each other's
// blocks, arrays or fault injection, and host-side code on a thread outside
// any call creates and destroys arrays untracked even while other threads
// are in calls. Defined by thread_ledger_posix.cpp or
// thread_ledger_windows.cpp.
call_ledger& this_thread();

}  // namespace embedded_host::ledger

#endif
