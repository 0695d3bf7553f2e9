#include "call_interrupts.h"

#include <signal.h>

#include <mutex>

#include <pybind11/pybind11.h>

#include "embedded_host.h"

namespace py = pybind11;

namespace labelmex_python {
namespace {

std::mutex calls_lock;  // guards the three below
int calls_in_progress = 0;
bool installed = false;
// What SIGINT did before ours, handed every signal on. Written only while
// ours is not installed.
struct sigaction python_action;

void on_sigint(int signal, siginfo_t* info, void* context)
{
    embedded_host::request_interrupt();
    if ((python_action.sa_flags & SA_SIGINFO) != 0) {
        python_action.sa_sigaction(signal, info, context);
    } else if (python_action.sa_handler != SIG_DFL && python_action.sa_handler != SIG_IGN) {
        python_action.sa_handler(signal);
    }
}

bool ours(const struct sigaction& a) { return (a.sa_flags & SA_SIGINFO) != 0 && a.sa_sigaction == on_sigint; }

// SIGINT raises KeyboardInterrupt, as it does unless the program said
// otherwise.
bool python_default_sigint()
{
    const py::module_ signal = py::module_::import("signal");
    return signal.attr("getsignal")(signal.attr("SIGINT")).is(signal.attr("default_int_handler"));
}

void install()
{
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0 || ours(current)) return;
    if ((current.sa_flags & SA_SIGINFO) == 0 && (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)) {
        return;  // nothing of Python's to hand the signal on to
    }
    python_action = current;
    struct sigaction front = current;  // the same mask and flags
    front.sa_flags |= SA_SIGINFO;
    front.sa_sigaction = on_sigint;
    installed = sigaction(SIGINT, &front, nullptr) == 0;
}

void restore()
{
    struct sigaction current {};
    // Python code may have set a handler of its own since (signal.signal):
    // that one stays.
    if (sigaction(SIGINT, nullptr, &current) == 0 && ours(current)) sigaction(SIGINT, &python_action, nullptr);
    installed = false;
}

}  // namespace

interruptible_call::interruptible_call()
{
    const std::lock_guard<std::mutex> hold(calls_lock);
    if (calls_in_progress++ > 0) return;
    embedded_host::clear_interrupt();
    if (python_default_sigint()) install();
}

interruptible_call::~interruptible_call()
{
    const std::lock_guard<std::mutex> hold(calls_lock);
    if (--calls_in_progress > 0) return;
    if (installed) restore();
    embedded_host::clear_interrupt();
}

bool interruptible_call::interrupted() const { return embedded_host::interrupt_requested(); }

void raise_keyboard_interrupt()
{
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
}

}  // namespace labelmex_python
