/*
 * Loads a plug-in on the first call that names it and keeps it for later calls; a call that fails
 * comes back as an exception whose text begins with the plug-in's file stem.
 */
#include "plugin_runner.h"

#include <limits.h>
#include <unistd.h>

namespace labelmex {

const char* file_stem(plugin_name name)
{
    switch (name) {
    case plugin_name::marker_flood_mex: return "marker_flood_mex";
    case plugin_name::fragment_merge_mex: return "fragment_merge_mex";
    }
    throw std::logic_error("unknown plug-in");
}

std::string default_plugin_dir()
{
    char self[PATH_MAX] = {};
    // readlink adds no terminating zero, so its return value gives the length. On failure the path
    // is ".", which has no slash to cut at, and the result is "./../plugins".
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string(".");
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../plugins";
}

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
    // A reference to the member itself, so the plug-in loaded below stays for the next call; if
    // loading throws, the slot stays empty and a later call tries again.
    std::unique_ptr<embedded_host::plugin>& p = slot(name);
    if (!p) p = std::make_unique<embedded_host::plugin>(dir_ + "/" + file_stem(name) + ".so");
    embedded_host::call_outcome outcome = p->call(nlhs, args);
    if (outcome.failed) {
        std::string message = outcome.message;
        if (!message.empty() && message.back() == '\n') message.pop_back();
        throw plugin_error(std::string(file_stem(name)) + ": " + message);
    }
    return std::move(outcome.results);
}

}  // namespace labelmex
