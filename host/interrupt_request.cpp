// The pending interrupt the host's labeller answers with a failure: one
// flag for the whole process, since a Ctrl-C is meant for every call in
// progress, whichever thread runs it.
#include <atomic>

#include "embedded_host.h"

namespace embedded_host {
namespace {

// Set from signal handlers: it must be lock-free to be safe there.
std::atomic<bool> pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag is set from signal handlers");

}  // namespace

void request_interrupt() noexcept { pending.store(true, std::memory_order_relaxed); }

void clear_interrupt() noexcept { pending.store(false, std::memory_order_relaxed); }

bool interrupt_requested() noexcept { return pending.load(std::memory_order_relaxed); }

}  // namespace embedded_host
