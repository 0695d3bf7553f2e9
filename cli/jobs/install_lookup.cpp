/*
 * Derives candidate plug-in folders from the running executable's own path and picks the first
 * where fragment_merge_mex.so is readable. loading_failure words the message for when loading from
 * a folder fails.
 */
#include "install_lookup.h"

#include <limits.h>
#include <unistd.h>

namespace labelmex::jobs::install_lookup {

std::string executable_dir()
{
    char self[PATH_MAX] = {};
    // readlink adds no terminating null, so the string below is built from its length n.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    const std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

std::string plugin_dir()
{
    const std::string bin = executable_dir();
    std::string installed = bin + "/../lib/labelmex/plugins";
    const std::string build_tree = bin + "/../plugins";
    for (const std::string& dir : {installed, build_tree}) {
        // One file stands for the whole folder: one that holds only marker_flood_mex.so is passed
        // over.
        if (access((dir + "/fragment_merge_mex.so").c_str(), R_OK) == 0) return dir;
    }
    return installed;
}

std::string loading_failure(const std::string& reason, const std::string& dir, bool given)
{
    if (given) return reason + " (the folder given with --plugin-dir " + dir + ")";
    return reason + " (looked beside the command, in " + dir +
           "; give the folder holding marker_flood_mex.so and fragment_merge_mex.so with --plugin-dir DIR)";
}

}  // namespace labelmex::jobs::install_lookup
