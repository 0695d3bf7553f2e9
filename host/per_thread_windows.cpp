#include <windows.h>

#include <new>

#include "per_thread.h"

namespace embedded_host {

// The callback runs as each thread ends, with that thread's value, and
// never with null.
unsigned long new_fiber_slot(void (*release)(void*))
{
    const DWORD slot = FlsAlloc(release);
    if (slot == FLS_OUT_OF_INDEXES) throw std::bad_alloc();
    return slot;
}

void* fiber_slot_value(unsigned long slot) { return FlsGetValue(slot); }

void set_fiber_slot_value(unsigned long slot, void* object)
{
    if (!FlsSetValue(slot, object)) throw std::bad_alloc();
}

}  // namespace embedded_host
