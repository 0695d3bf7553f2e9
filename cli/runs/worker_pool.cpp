#include "worker_pool.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <exception>
#include <iostream>
#include <utility>
#include <vector>

#include "interrupt.h"

namespace labelmex::runs::worker_pool {
namespace {

// A worker's messages on its pipe, each a type byte and its fields (a text
// is an 8-byte length and its bytes, a number 8 bytes):
//   's' path device inode   a staged file it has just created
//   'r' path                that file renamed into place or removed
//   'o' text record rows    its answer, last: the task worked ('f': failed)
void put_number(std::string& message, uint64_t n) { message.append(reinterpret_cast<const char*>(&n), sizeof n); }

void put_text(std::string& message, const std::string& s)
{
    put_number(message, s.size());
    message += s;
}

bool take_number(const std::string& message, std::size_t& at, uint64_t& n)
{
    if (message.size() < at + sizeof n) return false;
    std::memcpy(&n, message.data() + at, sizeof n);
    at += sizeof n;
    return true;
}

bool take_text(const std::string& message, std::size_t& at, std::string& s)
{
    uint64_t n = 0;
    if (!take_number(message, at, n) || message.size() - at < n) return false;
    s = message.substr(at, n);
    at += n;
    return true;
}

result guarded(const task& work, std::size_t k)
{
    try {
        return work(k);
    } catch (const std::exception& e) {
        return {false, e.what(), "", ""};
    }
}

// In a worker: its end of the pipe to the parent.
int to_parent = -1;

bool send(const std::string& message)
{
    for (std::size_t at = 0; at < message.size();) {
        const ssize_t n = write(to_parent, message.data() + at, message.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// Called with the signals held, right after the file is created: the
// parent learns its name and identity before anything can end the worker
// but SIGKILL.
void tell_parent(bool staged, const std::string& path)
{
    std::string message(1, staged ? 's' : 'r');
    put_text(message, path);
    if (staged) {
        struct stat st {};
        lstat(path.c_str(), &st);
        put_number(message, st.st_dev);
        put_number(message, st.st_ino);
    }
    send(message);  // a parent gone has nothing to clean up; PDEATHSIG ends this worker
}

// noexcept: an exception must not unwind out of a worker into the parent's
// code, whose crew would stop the other workers.
[[noreturn]] void be_worker(const task& work, std::size_t k, int fd) noexcept
{
    to_parent = fd;
    const result r = guarded(work, k);
    std::string message(1, r.ok ? 'o' : 'f');
    put_text(message, r.text);
    put_text(message, r.record);
    put_text(message, r.rows);
    _exit(send(message) ? 0 : 1);
}

struct told_file {
    std::string path;
    uint64_t device = 0, inode = 0;
};

struct worker {
    pid_t pid = -1;
    int fd = -1;
    std::size_t k = 0;
    std::string unread;              // the start of a message not yet whole
    std::vector<told_file> staged;    // told and not yet released
    bool answered = false;
    result answer;
};

// Takes the whole messages off the front of w.unread.
void take_messages(worker& w)
{
    std::size_t used = 0;
    while (used < w.unread.size() && !w.answered) {
        std::size_t at = used + 1;
        const char type = w.unread[used];
        std::string path;
        if (type == 's') {
            told_file f;
            if (!take_text(w.unread, at, f.path) || !take_number(w.unread, at, f.device) ||
                !take_number(w.unread, at, f.inode)) {
                break;
            }
            w.staged.push_back(std::move(f));
        } else if (type == 'r') {
            if (!take_text(w.unread, at, path)) break;
            for (std::size_t i = w.staged.size(); i-- > 0;) {
                if (w.staged[i].path == path) w.staged.erase(w.staged.begin() + static_cast<std::ptrdiff_t>(i));
            }
        } else if (type == 'o' || type == 'f') {
            if (!take_text(w.unread, at, w.answer.text) || !take_text(w.unread, at, w.answer.record) ||
                !take_text(w.unread, at, w.answer.rows)) {
                break;
            }
            w.answer.ok = type == 'o';
            w.answered = true;
        } else {
            at = w.unread.size();  // not a message: nothing after it can be read either
        }
        used = at;
    }
    w.unread.erase(0, used);
}

// What a worker that has ended answered, or how it died.
result outcome(const worker& w, int status)
{
    if (w.answered) return w.answer;
    result r;
    if (WIFSIGNALED(status)) {
        r.text = std::string("the worker died of signal ") + std::to_string(WTERMSIG(status)) + " (" +
                 strsignal(WTERMSIG(status)) + ")";
    } else {
        r.text = "the worker ended without an answer (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return r;
}

// The workers under way. Whatever ends a run (its end, an interrupt, an
// exception from the parent's bookkeeping), the crew is stopped and reaped
// before run() returns: no worker goes on writing outputs after the
// command has gone, and none leaves a staged file behind.
class crew {
public:
    crew() { files::interrupt::note_only(); }
    ~crew()
    {
        stop(SIGTERM);
        files::interrupt::remove_and_die();
    }
    crew(const crew&) = delete;
    crew& operator=(const crew&) = delete;

    std::size_t size() const { return workers_.size(); }
    std::vector<worker>& workers() { return workers_; }

    // Starts a worker on task k; false (errno says why) when the pipe or the
    // process cannot be had.
    bool start(const task& work, std::size_t k)
    {
        workers_.reserve(workers_.size() + 1);  // once forked, the worker must be kept track of
        int fds[2];
        if (pipe(fds) != 0) return false;
        // Output buffered before the fork would be written twice.
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        // Signals wait until the new worker handles them as a worker
        // does (remove and die), not as this process does (note).
        sigset_t all, before;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            // The other workers' pipes would take descriptors its own file
            // work needs.
            for (const worker& w : workers_) close(w.fd);
            close(fds[0]);
            // A parent killed outright (SIGKILL, the OOM killer) cannot stop
            // its workers: the kernel does, and they remove what they staged.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            // A write to a parent gone fails instead of killing the worker
            // before it has removed its staged files.
            signal(SIGPIPE, SIG_IGN);
            files::interrupt::become_worker(tell_parent);
            sigprocmask(SIG_SETMASK, &before, nullptr);
            be_worker(work, k, fds[1]);
        }
        const int why = errno;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            errno = why;
            return false;
        }
        worker w;
        w.pid = pid;
        w.fd = fds[0];
        w.k = k;
        workers_.push_back(std::move(w));
        return true;
    }

    // Reads what worker i has sent; true when its pipe is at its end (it
    // has ended, or is about to).
    bool read_from(std::size_t i)
    {
        worker& w = workers_[i];
        char buffer[65536];
        const ssize_t n = read(w.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) return false;
        if (n <= 0) return true;
        w.unread.append(buffer, static_cast<std::size_t>(n));
        take_messages(w);
        return false;
    }

    // Reaps worker i, whose pipe is at its end, and removes what it staged
    // and did not release; returns its outcome.
    std::pair<std::size_t, result> end(std::size_t i)
    {
        worker w = std::move(workers_[i]);
        workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
        const int status = reap(w);
        return {w.k, outcome(w, status)};
    }

    // Sends `signal` to every worker, waits for each and removes what each
    // left staged.
    void stop(int signal)
    {
        for (const worker& w : workers_) kill(w.pid, signal);
        for (std::size_t i = 0; i < workers_.size(); ++i) {
            // Read to the end: a worker may be telling of a file it staged.
            while (!read_from(i)) {
            }
            reap(workers_[i]);
        }
        workers_.clear();
    }

private:
    static int reap(worker& w)
    {
        close(w.fd);
        int status = 0;
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Only the very file the worker created: another run may be staging
        // a file of the same name in the same folder.
        for (const told_file& f : w.staged) {
            struct stat st {};
            const bool same = lstat(f.path.c_str(), &st) == 0 && st.st_dev == f.device && st.st_ino == f.inode;
            if (same) unlink(f.path.c_str());
        }
        w.staged.clear();
        return status;
    }

    std::vector<worker> workers_;
};

int run_here(std::size_t count, const task& work, const finished& done)
{
    for (std::size_t k = 0; k < count; ++k) done(k, guarded(work, k));
    return 0;
}

}  // namespace

int available_cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int most_workers()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
    // What is open now (standard streams, the records file) is open in
    // every worker too.
    long open_now = 3;
    if (DIR* d = opendir("/proc/self/fd")) {
        open_now = -1;  // the listing's own descriptor
        while (const dirent* e = readdir(d)) open_now += e->d_name[0] != '.';
        closedir(d);
    }
    // Each worker costs this process one descriptor (two while it starts),
    // and needs about six of its own for its file work: the input, up to
    // three staged outputs, a library's handle on one of them, the .mat
    // file it adds a variable to. Sixteen leave room for both.
    const long spare = 16;
    const long room = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, INT_MAX)) - open_now - spare;
    return static_cast<int>(std::max(1L, room));
}

int run(std::size_t count, int workers, const task& work, const finished& done, const std::function<void()>& tick,
        const fewer& going_on_with)
{
    if (workers <= 1 || count <= 1) return run_here(count, work, done);

    crew running;
    std::size_t at_once = static_cast<std::size_t>(workers);
    std::size_t next = 0;
    int stopped_by = 0;
    while (next < count || running.size() > 0) {
        stopped_by = files::interrupt::received();
        if (stopped_by != 0) break;
        while (next < count && running.size() < at_once) {
            if (running.start(work, next)) {
                ++next;
                continue;
            }
            const std::string why = strerror(errno);
            if (running.size() == 0) {
                // Not one worker to be had: this file fails, the next tries again.
                done(next, {false, "cannot start a worker: " + why, "", ""});
                ++next;
                continue;
            }
            // Out of descriptors or processes: wait for a worker to end and
            // go on with those that could be started.
            at_once = running.size();
            if (going_on_with) going_on_with(static_cast<int>(at_once), why);
            break;
        }
        if (running.size() == 0) continue;

        std::vector<pollfd> waiting;
        for (const worker& w : running.workers()) waiting.push_back({w.fd, POLLIN, 0});
        const int ready = poll(waiting.data(), waiting.size(), tick ? 1000 : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            tick();
            continue;
        }
        for (std::size_t i = running.size(); i-- > 0;) {
            if (waiting[i].revents == 0 || !running.read_from(i)) continue;
            const auto ended = running.end(i);
            done(ended.first, ended.second);
        }
    }

    // Interrupted: the workers have had the terminal's signal too, but a
    // signal sent to this process alone must reach them as well.
    const bool cut_short = running.size() > 0;
    running.stop(stopped_by != 0 ? stopped_by : SIGTERM);
    return stopped_by != 0 ? stopped_by : (cut_short ? SIGTERM : 0);
}

}  // namespace labelmex::runs::worker_pool
