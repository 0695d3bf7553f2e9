// One run of a command over its files: each file's work in a worker
// process (or here, for -j 1), a report line per file, JSON records, the
// progress line, --skip-existing, the summary and the exit status.
#ifndef LABELMEX_CLI_BATCH_RUN_H
#define LABELMEX_CLI_BATCH_RUN_H

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "file_location.h"
#include "job_figures.h"
#include "run_report.h"

namespace labelmex::runs::batch_run {

struct settings {
    int jobs = 1;                 // files at once, each in its own worker process
    bool quiet = false;           // errors only
    bool skip_existing = false;   // leave out files whose outputs all exist
    std::string json;             // records to this file, "-" for standard output, "" for none
    std::string changes;          // the change table (change_table.h) to this file, "" for none
};

// One file's work, as planned before any work starts: roles and locations
// ("input", "labels", "preview", ...).
struct item {
    std::vector<std::pair<std::string, files::file_location>> inputs;
    std::vector<std::pair<std::string, files::file_location>> outputs;
};

// Does item k: reads, calls the plug-in, writes every output, and returns
// the figures (and the pieces a repair rewrote); throws on failure (what()
// is the one-line reason). Runs in a worker process when jobs > 1.
using work = std::function<jobs::findings(std::size_t k)>;

// Runs `items` for `command` ("fragment-merge"); `batch` says whether to
// number the lines and end with "COMMAND: N DONE_WORD, M failed, ...".
// Report lines come as files finish; records and the change table's rows
// in the order of `items`, each as soon as the items before it are done.
// Returns the exit status: 0 when every file worked, 1 when any failed,
// 128 + signal when interrupted (then no staged file is left behind, and
// the records and the change table hold every file that finished).
int run(const std::string& command, const std::string& done_word, const std::vector<item>& items, bool batch,
        const settings& s, const work& w);

}  // namespace labelmex::runs::batch_run

#endif
