// Runs a batch's files in worker processes. Threads would do for the
// host, which keeps one ledger per thread and runs calls on several at once
// (the Python package relies on it); processes are for everything else a
// file's work may do: a plug-in call or a reader that crashes, or runs the
// memory out, takes only its own file down, and a signal stops one file's
// worker, which removes its own staged outputs, without touching the
// others. fork() gives each worker the parsed options and loaded plug-ins
// for free.
#ifndef LABELMEX_CLI_WORKER_POOL_H
#define LABELMEX_CLI_WORKER_POOL_H

#include <cstddef>
#include <functional>
#include <string>

namespace labelmex::runs::worker_pool {

// What a task hands back to the parent: whether it worked, and opaque texts
// (the report line, the JSON record and the rows of a table, say).
struct result {
    bool ok = false;
    std::string text;
    std::string record;
    std::string rows;
};

// Runs in a worker (or in this process when `workers` is 1): does task k.
// An exception counts as a failure with its what() as text.
using task = std::function<result(std::size_t k)>;
// Runs in this process as each task ends, in the order they end.
using finished = std::function<void(std::size_t k, const result& r)>;
// Runs in this process when a worker cannot be started (`why`, the
// system's reason) while others run: the run goes on with `workers` at once.
using fewer = std::function<void(int workers, const std::string& why)>;

// Runs tasks 0 .. count - 1, at most `workers` at a time, in order of k;
// `tick`, when given, runs about once a second while workers are busy.
// A task fails with "cannot start a worker: ..." only when not one worker
// can be started for it. Returns 0, or the signal that interrupted the
// run: then no further task was started.
//
// However the run ends (an interrupt, an exception from `done`), every
// worker has been stopped and waited for first, and the files a worker
// had staged and not renamed into place are removed, whether it removed
// them itself (a signal) or could not (SIGKILL, a crash). Workers whose
// parent is killed outright are stopped by the kernel.
int run(std::size_t count, int workers, const task& work, const finished& done,
        const std::function<void()>& tick = {}, const fewer& going_on_with = {});

// The processors this process may run on.
int available_cores();

// The most workers at once that the descriptors this process may open
// (RLIMIT_NOFILE) leave room for, each with its file work; at least 1.
int most_workers();

}  // namespace labelmex::runs::worker_pool

#endif
