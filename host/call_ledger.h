// What the array library records about the plug-in call in progress: every
// block and array it creates, so that an error can reclaim them and a normal
// return can be checked for leaks; and the countdown of fault injection.
#ifndef LABELMEX_HOST_CALL_LEDGER_H
#define LABELMEX_HOST_CALL_LEDGER_H

// Private to the host libraries: the loader opens and closes calls, the
// plug-in services pause counting around host functions, and the array
// library and the allocator record what a call holds.
#include <cstddef>
#include <string>
#include <vector>

#include "mex.h"

namespace embedded_host::ledger {

void open_call(long fail_allocation);
struct report {
    std::vector<std::string> leaks;
    std::vector<std::string> faults;
    std::vector<std::string> allocations;
    bool injected_failure = false;
};
// Ends the call: the arrays in `results` pass to the caller, everything else
// the call still holds is reclaimed (and, after a normal return, reported).
report close_call(mxArray* const* results, int result_count, bool aborted);
bool in_call();
// Host functions run with fault injection and counting paused.
void pause_counting();
void resume_counting();
void note_fault(const std::string& what);

// A counted allocation is about to happen: records it and says whether it
// must fail. Outside a call, or while a host function runs, nothing fails.
bool next_allocation_fails(const std::string& description);

// Ownership of blocks and arrays made during a call.
void track_block(void* block, std::size_t bytes);
// False when the call holds no such block (nothing was tracked, or the block
// was made outside any call); otherwise `bytes`, when given, receives its size.
bool untrack_block(void* block, std::size_t* bytes = nullptr);
bool holds_block(void* block);
void track_array(mxArray* a);
bool untrack_array(mxArray* a);

}  // namespace embedded_host::ledger

#endif
