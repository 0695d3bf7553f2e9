// labelmex fragment-merge: its options, and a run of the repair job
// (fragment_merge_job.h) over its images. Several images, or a folder as
// -o, make a batch.
#ifndef LABELMEX_CLI_FRAGMENT_MERGE_COMMAND_H
#define LABELMEX_CLI_FRAGMENT_MERGE_COMMAND_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "batch_run.h"
#include "job_settings.h"
#include "plugin_runner.h"

namespace labelmex::commands {

class fragment_merge_command {
public:
    // Declares the subcommand and its options on `app`, which fills this
    // object when it parses; both must stay where they are until then.
    explicit fragment_merge_command(CLI::App& app);
    fragment_merge_command(const fragment_merge_command&) = delete;
    fragment_merge_command& operator=(const fragment_merge_command&) = delete;

    // Whether the command line chose this subcommand.
    bool chosen() const { return static_cast<bool>(*command_); }
    // Refuses outputs that would lose data, then repairs every image; the
    // exit status.
    int run(jobs::plugin_runner& plugins) const;

private:
    CLI::App* command_;
    std::vector<std::string> images_;
    std::string output_;
    std::string preview_;
    std::string format_ = "tif";
    std::string keep_cleared_;  // --keep-cleared's MIN_PIXELS, empty when given alone
    jobs::job_settings settings_;
    runs::batch_run::settings run_;
};

}  // namespace labelmex::commands

#endif
