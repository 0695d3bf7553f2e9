/*
 * Loads each plug-in at its first call, keeps it for later ones and turns failures into
 * exceptions. A plug-in that cannot be loaded gives a runtime_error with loading_failure's advice;
 * one that reports an error gives a plugin_error. As plugin_error derives from runtime_error, a
 * caller that tells them apart must catch it first.
 */
#include "plugin_runner.h"

#include "file_location.h"
#include "install_lookup.h"

namespace labelmex::jobs {

const char* file_stem(plugin_name name)
{
    switch (name) {
    case plugin_name::marker_flood_mex: return "marker_flood_mex";
    case plugin_name::fragment_merge_mex: return "fragment_merge_mex";
    }
    throw std::logic_error("unknown plug-in");
}

// Returns a reference, so that call can fill the member itself.
std::unique_ptr<embedded_host::plugin>& plugin_runner::slot(plugin_name name)
{
    switch (name) {
    case plugin_name::marker_flood_mex: return marker_flood_;
    case plugin_name::fragment_merge_mex: return fragment_merge_;
    }
    throw std::logic_error("unknown plug-in");
}

std::vector<embedded_host::array_ptr> plugin_runner::call(plugin_name name, int nlhs, const std::vector<const mxArray*>& args)
{
    std::unique_ptr<embedded_host::plugin>& p = slot(name);
    if (!p) {
        try {
            // If loading throws, the slot stays empty and the next call tries again.
            p = std::make_unique<embedded_host::plugin>(files::path_in(dir_, std::string(file_stem(name)) + ".so"));
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(install_lookup::loading_failure(e.what(), dir_, given_));
        }
    }
    embedded_host::call_outcome outcome = p->call(nlhs, args);
    if (outcome.failed) {
        std::string message = outcome.message;
        if (!message.empty() && message.back() == '\n') message.pop_back();
        throw plugin_error(std::string(file_stem(name)) + ": " + message);
    }
    return std::move(outcome.results);
}

}  // namespace labelmex::jobs
