// Ctrl-C, SIGTERM and SIGHUP while the command writes files: no staged
// (temporary) file may outlive the process, and the exit status must say
// the run was interrupted.
//
// A process that works on files (the command run serially, or a worker)
// removes the staged files it has registered and dies by the signal. The
// parent of a worker pool instead notes the signal, so that it can stop its
// workers, wait for them and report.
#ifndef LABELMEX_CLI_INTERRUPT_H
#define LABELMEX_CLI_INTERRUPT_H

#include <signal.h>

#include <string>

namespace labelmex::files::interrupt {

// Installs the handlers in the "remove staged files and die" form.
void install();

// The parent of a worker pool: from now on a signal only sets the flag.
void note_only();
// Back to removing and dying, when the pool is done.
void remove_and_die();
// Hears of each staged file of a worker as it is registered (staged true)
// and as it is released (false), with the signals held back.
using staged_listener = void (*)(bool staged, const std::string& path);
// After fork(), in a worker: removing and dying, silently (the parent
// reports). Each staged file is also told to `tell`, so that the parent
// can remove what a worker killed outright (SIGKILL, a crash) leaves. The
// parent's own staged files are the parent's to remove or land: the
// worker forgets them.
void become_worker(staged_listener tell);

// The signal received in note-only form, or 0.
int received();

// Exit status for a run ended by `signal`: 128 + signal, as the shell says.
int exit_status(int signal);

// Holds the handled signals back while it lives, for a step that must not
// be cut in two: creating a staged file and registering it.
class deferred {
public:
    deferred();
    ~deferred();
    deferred(const deferred&) = delete;
    deferred& operator=(const deferred&) = delete;

private:
    sigset_t old_;  // the mask to restore
};

// A staged file, registered for removal while it exists under its
// temporary name; release() once it has been renamed into place or
// removed. At most a handful exist at once in a process.
class staged_path {
public:
    explicit staged_path(const std::string& path);
    ~staged_path();
    staged_path(const staged_path&) = delete;
    staged_path& operator=(const staged_path&) = delete;
    void release();
    // From now on a signal renames the file to `target` as it stands,
    // instead of removing it: for a file that grows as a run goes (a
    // table of a batch), whose blocks are each written whole with the
    // signals held back, so that an interrupted run keeps what finished.
    void land_at(const std::string& target);

private:
    std::string path_;
    int slot_ = -1;
    bool told_ = false;
};

}  // namespace labelmex::files::interrupt

#endif
