// labelmex demo: a synthetic sample (demo_sample.h) written to a folder,
// both jobs run on it, and the pictures of their results.
#ifndef LABELMEX_CLI_DEMO_COMMAND_H
#define LABELMEX_CLI_DEMO_COMMAND_H

#include <CLI/CLI.hpp>

#include <string>

#include "plugin_runner.h"

namespace labelmex::commands {

class demo_command {
public:
    // Declares the subcommand and its folder argument on `app`, which fills
    // this object when it parses; both must stay where they are until then.
    explicit demo_command(CLI::App& app);
    demo_command(const demo_command&) = delete;
    demo_command& operator=(const demo_command&) = delete;

    bool chosen() const { return static_cast<bool>(*command_); }
    // Writes the sample, runs both jobs on it and says what is where; the
    // exit status.
    int run(jobs::plugin_runner& plugins) const;

private:
    CLI::App* command_;
    std::string dir_ = "labelmex-demo";
};

}  // namespace labelmex::commands

#endif
