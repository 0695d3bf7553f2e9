/*
 * Derives the names of a batch's outputs from its inputs and refuses plans that would collide or
 * that give a file where a folder is needed. batch_outputs compares the names it builds as text,
 * which catches inputs with one stem; check_distinct asks the file system, which catches one file
 * reached by two paths. The checks report by throwing and change nothing on disk; only make_folder
 * does, and it answers with a bool.
 */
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
    // Decides whenever either file is missing; device and inode mean something only when `exists`
    // is true.
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;
};

file_identity identify(const files::file_location& location)
{
    const std::string& file = location.file;
    file_identity id;
    const std::size_t slash = file.rfind('/');
    // A bare "x.tif" lies in ".", and "/x.tif" in "/", where the plain substr would give an empty
    // folder name.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    char real[PATH_MAX];
    // Only the folder is resolved, because realpath fails on a file that is not there and an
    // output often isn't yet. A folder that cannot be resolved stays as written.
    id.path = (realpath(dir.c_str(), real) != nullptr ? std::string(real) : dir) + "/" + name;
    struct stat st {};
    // stat follows links, so a link to an existing file gets its target's device and inode.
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

// "pv/" for "pv.png", "r/" for "r.mat:x": the folder a batch may have
// been meant for.
std::string folder_hint(const std::string& written)
{
    const std::size_t slash = written.rfind('/');
    const std::string name = slash == std::string::npos ? written : written.substr(slash + 1);
    // The dot is sought in the last part alone, so "runs.v2/pv" keeps its folder whole and becomes
    // "runs.v2/pv/".
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    return written.substr(0, written.size() - extension.size()) + "/";
}

}  // namespace

std::string output_stem(const files::file_location& input)
{
    // Without a slash, rfind gives npos and adding 1 wraps to 0, which keeps the whole name.
    std::string name = input.file.substr(input.file.rfind('/') + 1);
    if (input.colon) name = name.substr(0, name.size() - 4) + "_" + input.variable;  // less its ".mat"
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "a.b.tif" gives "a.b". A leading dot starts a name rather than
    // an extension, so ".tif" stays as it is.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string path_in(const files::file_location& folder, const std::string& name)
{
    return files::path_in(folder.written, name);
}

std::vector<files::file_location> batch_outputs(const std::vector<files::file_location>& inputs,
                                                const files::file_location& folder, const std::string& extension)
{
    std::vector<files::file_location> outputs;
    std::map<std::string, std::string> taken;  // output -> the input that takes it
    for (const files::file_location& input : inputs) {
        const std::string out = path_in(folder, output_stem(input) + "." + extension);
        // emplace leaves an existing entry alone, so on a clash at->second still names the first
        // input: "p/a.tif" and "q/a.png" both want "a" in the folder.
        const auto [at, fresh] = taken.emplace(out, input.written);
        if (!fresh) {
            throw std::invalid_argument(at->second + " and " + input.written + " would both be written to " + out +
                                        "; rename one, or run them in separate batches");
        }
        outputs.push_back(files::parse_location(out));
    }
    return outputs;
}

void check_distinct(const std::vector<files::file_location>& inputs, const std::vector<files::file_location>& outputs)
{
    std::vector<std::pair<std::string, file_identity>> seen;
    for (const files::file_location& out : outputs) {
        // An empty location stands for an output that is not written, and two of those must not
        // count as one file.
        if (out.empty()) continue;
        const file_identity id = identify(out);
        // Inputs are compared with outputs but not with each other, so the same input may be given
        // twice.
        for (const files::file_location& in : inputs) {
            if (same_file(id, identify(in))) {
                throw std::invalid_argument(out.written + " is also an input; write the result to another file");
            }
        }
        for (const auto& [other, other_id] : seen) {
            if (same_file(id, other_id)) {
                throw std::invalid_argument(other + " and " + out.written + " are one file; give each output its own");
            }
        }
        seen.emplace_back(out.written, id);
    }
}

void check_batch_output(std::size_t images, const files::file_location& output)
{
    // A single image may go to a named file; from two on, only a folder will do.
    if (images < 2 || output.names_folder()) return;
    throw std::runtime_error("-o " + output.written + " names a file, but " + std::to_string(images) +
                             " images make a batch with one output each: give a folder (-o " +
                             folder_hint(output.written) + "), and --format for their type");
}

void check_batch_previews(const files::file_location& previews)
{
    // Empty means no previews were asked for, which is fine in a batch.
    if (previews.empty() || previews.names_folder()) return;
    throw std::runtime_error("--preview " + previews.written +
                             " names a file, but a batch draws one preview per image: give a folder (--preview " +
                             folder_hint(previews.written) + ")");
}

void check_batch_distances(const files::file_location& distances)
{
    if (distances.empty() || distances.names_folder()) return;
    const std::string hint = "(--distance " + folder_hint(distances.written) + ")";
    throw std::runtime_error("--distance " + distances.written +
                             " names a file, but a batch writes one distances file per markers image: give a folder " +
                             hint);
}

bool make_folder(const std::string& path)
{
    struct stat st {};
    const bool folder = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // mkdir makes one level only, so a missing parent gives false, as does a plain file of that
    // name. A link to a folder counts as the folder.
    return folder || mkdir(path.c_str(), 0777) == 0;
}

void check_preview_name(const files::file_location& preview)
{
    // Only PNG passes, so a name of no recognised format is refused as well.
    if (preview.format != files::format::png) {
        throw files::file_error(preview.written + ": a preview is a PNG picture; name it .png");
    }
}

void check_table_name(const files::file_location& table)
{
    if (!table.csv) throw files::file_error(table.written + ": the change table is a CSV file; name it .csv");
}

}  // namespace labelmex::runs
