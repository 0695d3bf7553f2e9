#include "batch_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "finished_output.h"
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

}  // namespace

int run(const std::string& command, const std::string& done_word, const std::vector<item>& items, bool batch,
        const settings& s, const work& w)
{
    record_sink records(s.json);
    // With the records on standard output, the reports go to standard error.
    std::ostream& reports = s.json == "-" ? std::cerr : std::cout;
    const bool progress = batch && !s.quiet && isatty(STDERR_FILENO) != 0;
    const auto start = clock::now();

    std::vector<std::size_t> todo;
    std::size_t skipped = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (s.skip_existing && all_outputs_exist(items[k])) {
            run_report::file_report r = report_of(command, items[k]);
            r.skipped = true;
            records.put(run_report::json(r));
            ++skipped;
        } else {
            todo.push_back(k);
        }
    }

    std::size_t finished = 0, failed = 0;
    auto show_progress = [&] {
        char text[160];
        std::snprintf(text, sizeof text, "\r\033[K[%zu/%zu] done, %zu failed, %.1f s", finished, todo.size(), failed,
                      seconds_since(start));
        std::cerr << text << std::flush;
    };
    auto task = [&](std::size_t j) {
        const item& it = items[todo[j]];
        run_report::file_report r = report_of(command, it);
        const auto file_start = clock::now();
        worker_pool::result result;
        try {
            r.figures = w(todo[j]);
            result.ok = true;
        } catch (const std::exception& e) {
            r.error = e.what();
        }
        jobs::slow_step::done();
        r.seconds = seconds_since(file_start);
        result.text = run_report::line(r);
        result.record = run_report::json(r);
        return result;
    };
    auto done = [&](std::size_t j, const worker_pool::result& r) {
        ++finished;
        if (progress) std::cerr << "\r\033[K";
        const std::string count = batch ? "[" + std::to_string(finished) + "/" + std::to_string(todo.size()) + "] " : "";
        if (!r.ok) {
            ++failed;
            // A worker that died sent nothing: its file is named here.
            std::string text = r.text, record = r.record;
            if (record.empty()) {
                const item& it = items[todo[j]];
                text = it.inputs.front().second.written + ": " + r.text;
                run_report::file_report dead = report_of(command, it);
                dead.error = text;
                record = run_report::json(dead);
            }
            records.put(record);
            std::cerr << "labelmex: " << text << "\n";
        } else {
            records.put(r.record);
            if (!s.quiet) reports << count << r.text << "\n" << std::flush;
        }
        if (progress) show_progress();
    };

    int jobs = std::max(1, std::min<int>(s.jobs, static_cast<int>(todo.size())));
    const int most = worker_pool::most_workers();
    if (jobs > most) {
        rlimit files {};
        getrlimit(RLIMIT_NOFILE, &files);
        jobs = most;
        std::cerr << "labelmex: -j " << s.jobs << " needs more open files than the limit of " << files.rlim_cur
                  << " allows (ulimit -n); running " << jobs << (jobs == 1 ? " file" : " files") << " at once\n";
    }
    auto fewer = [&](int workers, const std::string& why) {
        if (progress) std::cerr << "\r\033[K";
        std::cerr << "labelmex: cannot start more workers (" << why << "); going on with " << workers << " at once\n";
        if (progress) show_progress();
    };
    // A single file says which step is slow; a batch has its progress line,
    // kept up to date while files are under way.
    jobs::slow_step::enable(!batch && !s.quiet);
    if (progress) show_progress();
    const int signal =
        worker_pool::run(todo.size(), jobs, task, done, progress ? show_progress : std::function<void()>(), fewer);
    if (progress) std::cerr << "\r\033[K";
    if (signal != 0) {
        std::cerr << "labelmex: interrupted after " << finished << " of " << todo.size() << " files (" << failed
                  << " failed); files not finished were removed\n";
        return files::interrupt::exit_status(signal);
    }
    if (batch && !s.quiet) {
        char time[32];
        std::snprintf(time, sizeof time, "%.2f s", seconds_since(start));
        reports << command << ": " << finished - failed << " " << done_word << ", " << failed << " failed, ";
        if (skipped > 0) reports << skipped << " skipped (outputs exist), ";
        reports << time << "\n";
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace labelmex::runs::batch_run
