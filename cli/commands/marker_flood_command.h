// labelmex marker-flood: its options, and a run of the growth job
// (marker_flood_job.h) on one pair of marker and mask images, or on a
// batch of markers images whose masks are found by name (mask_pairs.h).
#ifndef LABELMEX_CLI_MARKER_FLOOD_COMMAND_H
#define LABELMEX_CLI_MARKER_FLOOD_COMMAND_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "batch_run.h"
#include "job_settings.h"
#include "marker_flood_job.h"
#include "plugin_runner.h"

namespace labelmex::commands {

class marker_flood_command {
public:
    // Declares the subcommand and its options on `app`, which fills this
    // object when it parses; both must stay where they are until then.
    explicit marker_flood_command(CLI::App& app);
    marker_flood_command(const marker_flood_command&) = delete;
    marker_flood_command& operator=(const marker_flood_command&) = delete;

    bool chosen() const { return static_cast<bool>(*command_); }
    // Pairs markers with masks and refuses outputs that would lose data,
    // then grows the markers; the exit status.
    int run(jobs::plugin_runner& plugins) const;

private:
    // The locations as written; run() parses them.
    struct written {
        std::vector<std::string> images;  // markers and mask; with --masks, markers alone
        std::string masks, output, distance, picture;
        std::string format = "tif";
    };
    CLI::App* command_;
    written files_;
    jobs::job_settings settings_;
    runs::batch_run::settings run_;
};

}  // namespace labelmex::commands

#endif
