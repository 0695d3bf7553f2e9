// The two plug-ins, loaded on first use from one folder and called through
// the embedded host.
#ifndef LABELMEX_CLI_PLUGIN_RUNNER_H
#define LABELMEX_CLI_PLUGIN_RUNNER_H

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "embedded_host.h"

namespace labelmex::jobs {

enum class plugin_name { marker_flood_mex, fragment_merge_mex };

// "marker_flood_mex" or "fragment_merge_mex", as the plug-in files are named.
const char* file_stem(plugin_name name);

// A plug-in's error, already worded for the user: "NAME: MESSAGE".
class plugin_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class plugin_runner {
public:
    // `given`: the folder came from --plugin-dir (the loading error says so).
    explicit plugin_runner(std::string dir, bool given = false) : dir_(std::move(dir)), given_(given) {}

    // Calls the plug-in's mexFunction; returns its results or throws
    // plugin_error with the plug-in's message (less a final line feed).
    std::vector<embedded_host::array_ptr> call(plugin_name name, int nlhs, const std::vector<const mxArray*>& args);

private:
    std::unique_ptr<embedded_host::plugin>& slot(plugin_name name);

    std::string dir_;
    bool given_;
    std::unique_ptr<embedded_host::plugin> marker_flood_;
    std::unique_ptr<embedded_host::plugin> fragment_merge_;
};

}  // namespace labelmex::jobs

#endif
