/*
 * Keeps a fixed table of staged paths that a signal handler walks without allocating: it removes
 * or renames each registered file, then lets the signal end the process. staged_path objects fill
 * and free the slots under a deferred guard, so the handler does not meet a half-copied path. A
 * process can switch to merely recording the signal, and a forked worker starts with an empty
 * table and reports its paths to a listener.
 */
#include "interrupt.h"

#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace labelmex::files::interrupt {
namespace {

// The registry is plain static storage, read by the handler: a slot's path
// is complete before its flag is set, and signals are blocked while a slot
// changes.
const int slots = 16;
char paths[slots][PATH_MAX];
char landing[slots][PATH_MAX];  // where a growing file lands, when lands[k]
volatile sig_atomic_t used[slots];
volatile sig_atomic_t lands[slots];
volatile sig_atomic_t only_note = 0;
volatile sig_atomic_t noted = 0;
volatile sig_atomic_t in_worker = 0;
staged_listener listener = nullptr;
const int handled[] = {SIGINT, SIGTERM, SIGHUP};

void on_signal(int signal)
{
    if (only_note) {
        noted = signal;
        return;
    }
    for (int k = 0; k < slots; ++k) {
        if (!used[k]) continue;
        if (lands[k]) {
            rename(paths[k], landing[k]);
        } else {
            unlink(paths[k]);
        }
    }
    if (!in_worker) {
        static const char said[] = "\nlabelmex: interrupted; files not finished were removed\n";
        ssize_t ignored = write(STDERR_FILENO, said, sizeof said - 1);
        (void)ignored;
    }
    // The signal is blocked while its own handler runs, so raise leaves it pending; the default
    // action then ends the process once the handler returns.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

}  // namespace

deferred::deferred()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : handled) sigaddset(&set, s);
    // Saving the previous mask lets guards nest: an inner one restores a mask that still blocks
    // these signals.
    sigprocmask(SIG_BLOCK, &set, &old_);
}

deferred::~deferred() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

void install()
{
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // Holds back the other handled signals too, so that a second one cannot start the same walk
    // midway.
    for (int s : handled) sigaddset(&action.sa_mask, s);
    action.sa_flags = 0;  // no SA_RESTART: a pool's wait must wake up
    for (int s : handled) sigaction(s, &action, nullptr);
}

void note_only() { only_note = 1; }

void remove_and_die()
{
    only_note = 0;
    noted = 0;
}

void become_worker(staged_listener tell)
{
    // fork copied the parent's table; with it, a signal here would act on the parent's files.
    for (int k = 0; k < slots; ++k) {
        used[k] = 0;
        lands[k] = 0;
    }
    in_worker = 1;
    listener = tell;
    remove_and_die();
}

int received() { return noted; }

int exit_status(int signal) { return 128 + signal; }

staged_path::staged_path(const std::string& path) : path_(path)
{
    deferred guard;
    if (listener != nullptr) {
        listener(true, path_);
        told_ = true;
    }
    if (path.size() >= PATH_MAX) return;
    for (int k = 0; k < slots; ++k) {
        if (used[k]) continue;
        memcpy(paths[k], path.c_str(), path.size() + 1);
        used[k] = 1;
        slot_ = k;
        return;
    }
}

staged_path::~staged_path() { release(); }

void staged_path::release()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit release.
    if (slot_ < 0 && !told_) return;
    deferred guard;
    if (slot_ >= 0) {
        used[slot_] = 0;
        lands[slot_] = 0;
    }
    slot_ = -1;
    if (told_ && listener != nullptr) listener(false, path_);
    told_ = false;
}

void staged_path::land_at(const std::string& target)
{
    if (slot_ < 0 || target.size() >= PATH_MAX) return;
    deferred guard;
    memcpy(landing[slot_], target.c_str(), target.size() + 1);
    lands[slot_] = 1;
}

}  // namespace labelmex::files::interrupt
