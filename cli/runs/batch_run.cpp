#include "batch_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

#include "change_table.h"
#include "finished_output.h"
#include "growing_file.h"
#include "interrupt.h"
#include "slow_step.h"
#include "worker_pool.h"

namespace labelmex::runs::batch_run {
namespace {

using clock = std::chrono::steady_clock;

double seconds_since(clock::time_point start) { return std::chrono::duration<double>(clock::now() - start).count(); }

// The report of `it`, its inputs and outputs as they were written.
run_report::file_report report_of(const std::string& command, const item& it)
{
    run_report::file_report r;
    r.command = command;
    for (const auto& [role, where] : it.inputs) r.inputs.emplace_back(role, where.written);
    for (const auto& [role, where] : it.outputs) r.outputs.emplace_back(role, where.written);
    return r;
}

bool all_outputs_exist(const item& it)
{
    for (const auto& output : it.outputs) {
        if (!files::is_finished_output(output.second)) return false;
    }
    return !it.outputs.empty();
}

// Records go out whole, one write per line, so that an interrupted run
// leaves only complete lines.
class record_sink {
public:
    explicit record_sink(const std::string& where)
    {
        if (where.empty()) return;
        if (where == "-") {
            fd_ = STDOUT_FILENO;
            return;
        }
        fd_ = open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) throw std::runtime_error(where + ": cannot write the records: " + std::strerror(errno));
        owned_ = true;
    }
    ~record_sink()
    {
        if (owned_) close(fd_);
    }
    record_sink(const record_sink&) = delete;
    record_sink& operator=(const record_sink&) = delete;
    void put(const std::string& record)
    {
        if (fd_ < 0 || record.empty()) return;
        std::cout.flush();
        const std::string line = record + "\n";
        for (std::size_t at = 0; at < line.size();) {
            const ssize_t n = write(fd_, line.data() + at, line.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error(std::string("cannot write the records: ") + std::strerror(errno));
            at += static_cast<std::size_t>(n);
        }
    }

private:
    int fd_ = -1;
    bool owned_ = false;
};

// One run's bookkeeping, in this process: what is left to do, what has
// ended, and all that is said about it (report lines, records, the change
// table, the progress line, the closing line). task() is the part that
// runs in a worker.
//
// Report lines go out as files end. Records and table rows go out in the
// order of the items: those of an item that ends before an earlier one
// wait, and only until every earlier item has ended.
class run_state {
public:
    run_state(const std::string& command, const std::vector<item>& items, bool batch, const settings& s)
        : command_(command), items_(items), batch_(batch), s_(s), records_(s.json),
          table_(s.changes.empty() ? nullptr : std::make_unique<files::growing_file>(s.changes)),
          // With the records on standard output, the reports go to standard error.
          reports_(s.json == "-" ? std::cerr : std::cout),
          progress_(batch && !s.quiet && isatty(STDERR_FILENO) != 0), start_(clock::now())
    {
        if (table_) table_->append(change_table::header());
    }

    // Records, and leaves out, the items whose outputs are all in place
    // (--skip-existing); the rest are to do.
    void skip_finished()
    {
        for (std::size_t k = 0; k < items_.size(); ++k) {
            if (s_.skip_existing && all_outputs_exist(items_[k])) {
                run_report::file_report r = report_of(command_, items_[k]);
                r.skipped = true;
                hold(k, run_report::json(r), "");
                ++skipped_;
            } else {
                todo_.push_back(k);
            }
        }
        pass_on();
    }

    std::size_t todo() const { return todo_.size(); }
    bool progress() const { return progress_; }

    // The j-th item to do, by `w`: its report line and record.
    worker_pool::result task(std::size_t j, const work& w) const
    {
        const item& it = items_[todo_[j]];
        run_report::file_report r = report_of(command_, it);
        // The rows go into the records only where records are written.
        r.with_changes = !s_.changes.empty() && !s_.json.empty();
        const auto file_start = clock::now();
        worker_pool::result result;
        try {
            jobs::findings found = w(todo_[j]);
            r.figures = std::move(found.figures);
            r.changes = std::move(found.changes);
            result.ok = true;
        } catch (const std::exception& e) {
            r.error = e.what();
        }
        jobs::slow_step::done();
        r.seconds = seconds_since(file_start);
        result.text = run_report::line(r);
        result.record = run_report::json(r);
        if (result.ok && !s_.changes.empty()) {
            result.rows = change_table::rows(it.inputs.front().second.written, r.changes);
        }
        return result;
    }

    // The j-th item ended with `r`: its line now, its record and rows in
    // their turn.
    void done(std::size_t j, const worker_pool::result& r)
    {
        ++finished_;
        if (progress_) std::cerr << "\r\033[K";
        const std::string count =
            batch_ ? "[" + std::to_string(finished_) + "/" + std::to_string(todo_.size()) + "] " : "";
        if (!r.ok) {
            ++failed_;
            // A worker that died sent nothing: its file is named here.
            std::string text = r.text, record = r.record;
            if (record.empty()) {
                const item& it = items_[todo_[j]];
                text = it.inputs.front().second.written + ": " + r.text;
                run_report::file_report dead = report_of(command_, it);
                dead.error = text;
                record = run_report::json(dead);
            }
            hold(todo_[j], record, "");
            pass_on();
            std::cerr << "labelmex: " << text << "\n";
        } else {
            hold(todo_[j], r.record, r.rows);
            pass_on();
            if (!s_.quiet) reports_ << count << r.text << "\n" << std::flush;
        }
        if (progress_) show_progress();
    }

    void show_progress() const
    {
        char text[160];
        std::snprintf(text, sizeof text, "\r\033[K[%zu/%zu] done, %zu failed, %.1f s", finished_, todo_.size(),
                      failed_, seconds_since(start_));
        std::cerr << text << std::flush;
    }

    void going_on_with(int workers, const std::string& why) const
    {
        if (progress_) std::cerr << "\r\033[K";
        std::cerr << "labelmex: cannot start more workers (" << why << "); going on with " << workers << " at once\n";
        if (progress_) show_progress();
    }

    // The run ended, interrupted by `signal` or not: the records and rows
    // still waiting (behind items an interrupt left unfinished) in their
    // order, the change table in place, the closing line of a batch, and the
    // exit status.
    int end(int signal, const std::string& done_word)
    {
        for (const auto& [k, waiting] : waiting_) put(waiting);
        waiting_.clear();
        if (table_) table_->commit();
        if (progress_) std::cerr << "\r\033[K";
        if (signal != 0) {
            std::cerr << "labelmex: interrupted after " << finished_ << " of " << todo_.size() << " files (" << failed_
                      << " failed); files not finished were removed\n";
            return files::interrupt::exit_status(signal);
        }
        if (batch_ && !s_.quiet) {
            char time[32];
            std::snprintf(time, sizeof time, "%.2f s", seconds_since(start_));
            reports_ << command_ << ": " << finished_ - failed_ << " " << done_word << ", " << failed_ << " failed, ";
            if (skipped_ > 0) reports_ << skipped_ << " skipped (outputs exist), ";
            reports_ << time << "\n";
        }
        return failed_ == 0 ? 0 : 1;
    }

private:
    // An item's record and rows, as they go out.
    struct output {
        std::string record;
        std::string rows;
    };

    void hold(std::size_t k, std::string record, std::string rows)
    {
        waiting_.emplace(k, output{std::move(record), std::move(rows)});
    }

    // Sends out what waits for no earlier item.
    void pass_on()
    {
        while (!waiting_.empty() && waiting_.begin()->first == next_) {
            put(waiting_.begin()->second);
            waiting_.erase(waiting_.begin());
            ++next_;
        }
    }

    void put(const output& o)
    {
        records_.put(o.record);
        if (table_ && !o.rows.empty()) table_->append(o.rows);
    }

    const std::string& command_;
    const std::vector<item>& items_;
    const bool batch_;
    const settings& s_;
    record_sink records_;
    std::unique_ptr<files::growing_file> table_;
    std::map<std::size_t, output> waiting_;  // by item index, each behind an item not yet ended
    std::size_t next_ = 0;                   // the first item whose record has not gone out
    std::ostream& reports_;
    const bool progress_;
    const clock::time_point start_;
    std::vector<std::size_t> todo_;  // indices into items_
    std::size_t skipped_ = 0, finished_ = 0, failed_ = 0;
};

// -j, but no more workers than files, nor than the open files limit leaves
// room for (saying so).
int workers_for(const settings& s, std::size_t files)
{
    int workers = std::max(1, std::min<int>(s.jobs, static_cast<int>(files)));
    const int most = worker_pool::most_workers();
    if (workers > most) {
        rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        workers = most;
        std::cerr << "labelmex: -j " << s.jobs << " needs more open files than the limit of " << limit.rlim_cur
                  << " allows (ulimit -n); running " << workers << (workers == 1 ? " file" : " files") << " at once\n";
    }
    return workers;
}

}  // namespace

int run(const std::string& command, const std::string& done_word, const std::vector<item>& items, bool batch,
        const settings& s, const work& w)
{
    run_state state(command, items, batch, s);
    state.skip_finished();
    const int workers = workers_for(s, state.todo());
    // A single file says which step is slow; a batch has its progress line,
    // kept up to date while files are under way.
    jobs::slow_step::enable(!batch && !s.quiet);
    if (state.progress()) state.show_progress();
    const auto task = [&](std::size_t j) { return state.task(j, w); };
    const auto done = [&](std::size_t j, const worker_pool::result& r) { state.done(j, r); };
    const auto tick = [&] { state.show_progress(); };
    const auto fewer = [&](int at_once, const std::string& why) { state.going_on_with(at_once, why); };
    const int signal =
        worker_pool::run(state.todo(), workers, task, done, state.progress() ? tick : std::function<void()>(), fewer);
    return state.end(signal, done_word);
}

}  // namespace labelmex::runs::batch_run
