#include "output_plan.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <stdexcept>

#include "file_error.h"
#include "file_location.h"

namespace labelmex::runs {
namespace {

// One name per file: the real path of its folder plus its own name, so
// that "a/./x.tif", "a/x.tif" and a link to folder a all agree; an
// existing file is also known by device and inode (hard links).
struct file_identity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;
};

file_identity identify(const std::string& location)
{
    const std::string file = files::parse_location(location).file;
    file_identity id;
    const std::size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    char real[PATH_MAX];
    id.path = (realpath(dir.c_str(), real) != nullptr ? std::string(real) : dir) + "/" + name;
    struct stat st {};
    if (stat(file.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

bool same_file(const file_identity& a, const file_identity& b)
{
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    return a.path == b.path;
}

}  // namespace

std::string output_stem(const std::string& input)
{
    std::string name = input.substr(input.rfind('/') + 1);
    const std::size_t colon = name.rfind(".mat:");
    if (colon != std::string::npos) name = name.substr(0, colon) + "_" + name.substr(colon + 5);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::vector<std::string> batch_outputs(const std::vector<std::string>& inputs, const std::string& folder,
                                       const std::string& extension)
{
    std::vector<std::string> outputs;
    std::map<std::string, std::string> taken;  // output -> the input that takes it
    for (const std::string& input : inputs) {
        const std::string out = folder + "/" + output_stem(input) + "." + extension;
        const auto [at, fresh] = taken.emplace(out, input);
        if (!fresh) {
            throw std::invalid_argument(at->second + " and " + input + " would both be written to " + out +
                                        "; rename one, or run them in separate batches");
        }
        outputs.push_back(out);
    }
    return outputs;
}

void check_distinct(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs)
{
    std::vector<std::pair<std::string, file_identity>> seen;
    for (const std::string& out : outputs) {
        if (out.empty()) continue;
        const file_identity id = identify(out);
        for (const std::string& in : inputs) {
            if (same_file(id, identify(in))) throw std::invalid_argument(out + " is also an input; write the result to another file");
        }
        for (const auto& [other, other_id] : seen) {
            if (same_file(id, other_id)) throw std::invalid_argument(other + " and " + out + " are one file; give each output its own");
        }
        seen.emplace_back(out, id);
    }
}

bool is_folder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_folder(const std::string& path) { return is_folder(path) || mkdir(path.c_str(), 0777) == 0; }

void check_preview_name(const std::string& location)
{
    if (files::named_format(location) != files::format::png) {
        throw files::file_error(location + ": a preview is a PNG picture; name it .png");
    }
}

}  // namespace labelmex::runs
