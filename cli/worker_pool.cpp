/*
 * Runs numbered tasks in forked child processes and hands each result back through a callback in
 * the parent. A child does one task, writes its result as one frame to its own pipe and exits. The
 * parent polls the pipes, gathers the bytes per child, and on end of file reaps the child, decodes
 * the frame and reports it. With one worker or one task, everything happens in the calling process
 * instead.
 */
#include "worker_pool.h"

#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <exception>
#include <iostream>
#include <vector>

#include "interrupt.h"

namespace worker_pool {
namespace {

// A worker's answer on its pipe: one status byte, then the two texts, each
// as an 8-byte length and its bytes.
void put_text(std::string& frame, const std::string& s)
{
    // The length goes out in the machine's own byte order, which is enough because both ends are
    // forks of one process.
    const uint64_t n = s.size();
    frame.append(reinterpret_cast<const char*>(&n), sizeof n);
    frame += s;
}

// Moves `at` past the text it reads: with `at` at 1, "ab" takes bytes 1 to 8 for its length and 9
// to 10 for itself, leaving `at` at 11. A frame cut short gives false. Subtracting `at` from the
// size, rather than adding n to `at`, keeps a huge n from wrapping round.
bool take_text(const std::string& frame, std::size_t& at, std::string& s)
{
    uint64_t n = 0;
    if (frame.size() < at + sizeof n) return false;
    std::memcpy(&n, frame.data() + at, sizeof n);
    at += sizeof n;
    if (frame.size() - at < n) return false;
    s = frame.substr(at, n);
    at += n;
    return true;
}

result guarded(const task& work, std::size_t k)
{
    try {
        return work(k);
    } catch (const std::exception& e) {
        return {false, e.what(), ""};
    }
}

[[noreturn]] void be_worker(const task& work, std::size_t k, int fd)
{
    const result r = guarded(work, k);
    std::string frame(1, r.ok ? 'o' : 'f');
    put_text(frame, r.text);
    put_text(frame, r.record);
    // A pipe may take only part of a large frame, so the rest is sent from where the last write
    // stopped.
    for (std::size_t at = 0; at < frame.size();) {
        const ssize_t n = write(fd, frame.data() + at, frame.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        at += static_cast<std::size_t>(n);
    }
    // _exit skips the exit handlers and stream buffers inherited from the parent, which are the
    // parent's to run and flush.
    _exit(0);
}

struct worker {
    pid_t pid;
    int fd;
    std::size_t k;
    std::string frame;
};

// A complete frame counts whatever the exit status says; the status only explains a frame that is
// missing or cut short.
result decode(const worker& w, int status)
{
    result r;
    std::size_t at = 1;
    if (!w.frame.empty() && (w.frame[0] == 'o' || w.frame[0] == 'f') && take_text(w.frame, at, r.text) &&
        take_text(w.frame, at, r.record)) {
        r.ok = w.frame[0] == 'o';
        return r;
    }
    r.ok = false;
    if (WIFSIGNALED(status)) {
        r.text = std::string("the worker died of signal ") + std::to_string(WTERMSIG(status)) + " (" +
                 strsignal(WTERMSIG(status)) + ")";
    } else {
        r.text = "the worker ended without an answer (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return r;
}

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

int run(std::size_t count, int workers, const task& work, const finished& done, const std::function<void()>& tick)
{
    if (workers <= 1 || count <= 1) return run_here(count, work, done);

    interrupt::note_only();
    std::vector<worker> running;
    std::size_t next = 0;
    int stopped_by = 0;
    while (next < count || !running.empty()) {
        stopped_by = interrupt::received();
        if (stopped_by != 0) break;
        while (next < count && running.size() < static_cast<std::size_t>(workers)) {
            int fds[2];
            if (pipe(fds) != 0) {
                done(next, {false, std::string("cannot start a worker: ") + strerror(errno), ""});
                ++next;
                continue;
            }
            // Output buffered before the fork would be written twice.
            std::cout.flush();
            std::cerr.flush();
            std::fflush(nullptr);
            // Signals wait until the new worker handles them as a worker
            // does (remove and die), not as this process does (note).
            sigset_t all, before;
            sigfillset(&all);
            sigprocmask(SIG_BLOCK, &all, &before);
            const pid_t pid = fork();
            if (pid == 0) {
                interrupt::become_worker();
                sigprocmask(SIG_SETMASK, &before, nullptr);
                close(fds[0]);
                be_worker(work, next, fds[1]);
            }
            sigprocmask(SIG_SETMASK, &before, nullptr);
            // The parent must drop its copy of the write end, and before the next fork: the pipe
            // reaches end of file only when no process holds it open.
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                done(next, {false, std::string("cannot start a worker: ") + strerror(errno), ""});
            } else {
                running.push_back({pid, fds[0], next, {}});
            }
            ++next;
        }
        if (running.empty()) continue;

        std::vector<pollfd> waiting;
        for (const worker& w : running) waiting.push_back({w.fd, POLLIN, 0});
        // Without a tick the wait has no time limit, so a return of 0, and the call to tick()
        // below, happen only when there is one.
        const int ready = poll(waiting.data(), waiting.size(), tick ? 1000 : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            tick();
            continue;
        }
        // Goes backwards because erasing worker i shifts those after it: with three workers,
        // removing 1 leaves 0 still matched to waiting[0].
        for (std::size_t i = running.size(); i-- > 0;) {
            if (waiting[i].revents == 0) continue;
            worker& w = running[i];
            char buffer[65536];
            // One read per round: a frame of 100000 bytes needs at least two, and poll reports the
            // pipe again for the remainder.
            const ssize_t n = read(w.fd, buffer, sizeof buffer);
            if (n > 0) {
                w.frame.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            close(w.fd);
            int status = 0;
            while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            // Moved out first, since w refers to the slot that erase fills or destroys.
            const worker ended = std::move(w);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            done(ended.k, decode(ended, status));
        }
    }

    // Interrupted: the workers have had the terminal's signal too, but a
    // signal sent to this process alone must reach them as well.
    for (const worker& w : running) kill(w.pid, stopped_by != 0 ? stopped_by : SIGTERM);
    // Workers still listed here are reaped without a call to `done`, so their tasks go unreported.
    for (const worker& w : running) {
        close(w.fd);
        int status = 0;
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    interrupt::remove_and_die();
    // `running` is not emptied by the reaping above, so without a signal a non-empty list means
    // that poll failed and the run was cut short.
    return stopped_by != 0 ? stopped_by : (running.empty() ? 0 : SIGTERM);
}

}  // namespace worker_pool
