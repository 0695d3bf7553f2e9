// Objects each thread keeps of its own (the ledger, the labeller's
// scratch), made on the thread's first use and deleted as the thread ends.
//
// Elsewhere a C++ thread_local holds them. On Windows a fiber-local slot
// does, whose callback deletes the object as the thread ends: MinGW-w64
// emulates thread_local, and there a thread_local's destructor may run
// after its storage has been freed, which crashed threads as they ended.
#ifndef LABELMEX_HOST_PER_THREAD_H
#define LABELMEX_HOST_PER_THREAD_H

namespace embedded_host {

#if defined(_WIN32)

// per_thread_windows.cpp: a slot whose objects `release` deletes, made once
// per kind of object and kept for the process's life; the calling thread's
// object in it, or null; and setting it.
unsigned long new_fiber_slot(void (*release)(void*));
void* fiber_slot_value(unsigned long slot);
void set_fiber_slot_value(unsigned long slot, void* object);

template <typename T>
T& this_threads()
{
    static const unsigned long slot = new_fiber_slot([](void* object) { delete static_cast<T*>(object); });
    void* object = fiber_slot_value(slot);
    if (object == nullptr) {
        object = new T;
        set_fiber_slot_value(slot, object);
    }
    return *static_cast<T*>(object);
}

#else

// Looked up on every call of bwlabel, millions of times in some repairs: a
// plain pointer in the thread's static TLS, read without the guard call a
// thread_local object with a destructor costs; the object itself is made on
// the thread's first use and deleted as the thread ends.
template <typename T>
T& this_threads()
{
    static thread_local T* current __attribute__((tls_model("initial-exec"))) = nullptr;
    if (current != nullptr) return *current;
    struct owner {
        T object;
        ~owner() { current = nullptr; }
    };
    thread_local owner kept;
    current = &kept.object;
    return kept.object;
}

#endif

}  // namespace embedded_host

#endif
