// Ctrl-C during plug-in calls. A call runs without the GIL, so Python's own
// SIGINT handler only notes the signal for later: a repair that asks
// bwlabel about label after label for minutes would run on to its end. While
// calls are in progress, a handler of ours sits in front of Python's: it
// requests the host's interrupt, which makes the host's bwlabel fail, so
// that every repair in progress ends at its next question with the
// plug-in's labeller error, and then hands the signal on to Python's
// handler as before.
//
// Only when SIGINT is Python's default (KeyboardInterrupt): a program that
// handles SIGINT itself, or ignores it, keeps its calls as they were.
// Threads: calls on several threads share the one handler, installed by the
// first call to start and removed by the last to end (unless something else
// has replaced it meanwhile); the interrupt request lasts until then, so
// that it reaches every call that was running.
#ifndef LABELMEX_PYTHON_CALL_INTERRUPTS_H
#define LABELMEX_PYTHON_CALL_INTERRUPTS_H

namespace labelmex_python {

// Lives for one plug-in call. Make it with the GIL held.
class interruptible_call {
public:
    interruptible_call();
    ~interruptible_call();
    interruptible_call(const interruptible_call&) = delete;
    interruptible_call& operator=(const interruptible_call&) = delete;

    // Whether Ctrl-C has asked the calls in progress to stop.
    bool interrupted() const;
};

// Raises KeyboardInterrupt as a pending Python error (throws
// pybind11::error_already_set), with the GIL held: in the main thread by
// running Python's own handler for the signal that is waiting, so that it
// is not raised a second time later; elsewhere directly.
[[noreturn]] void raise_keyboard_interrupt();

}  // namespace labelmex_python

#endif
