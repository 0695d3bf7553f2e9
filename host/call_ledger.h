// What the array library records about the plug-in call in progress: every
// block and array it creates, so that an error can reclaim them and a normal
// return can be checked for leaks; and the countdown of fault injection.
#ifndef LABELMEX_HOST_CALL_LEDGER_H
#define LABELMEX_HOST_CALL_LEDGER_H

#include <cstddef>
#include <string>

#include "mex.h"

namespace embedded_host::ledger {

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
