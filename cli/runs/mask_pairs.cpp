/*
 * Pairs in two passes: the masks' folder is first indexed by stem, then each markers image looks
 * its own stem up in that index. A bad folder throws at once, but faults of the markers images are
 * gathered by kind and thrown together after the loop, so a pairing is returned only when every
 * image found exactly one mask. Masks under stems that no image asked for end up in `unused`.
 */
#include "mask_pairs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include "file_error.h"
#include "output_plan.h"

namespace labelmex::runs::mask_pairs {
namespace {

namespace fs = std::filesystem;

// The readable files of `folder` by stem, each stem's in name order.
std::map<std::string, std::vector<files::file_location>> masks_by_stem(const files::file_location& folder)
{
    if (!folder.folder) {
        throw std::runtime_error("--masks " + folder.written +
                                 (folder.exists ? " is not a folder" : ": no such folder") +
                                 "; give the folder that holds the masks");
    }
    // With an error_code, a folder that cannot be opened is reported in the message below rather
    // than as a filesystem_error.
    std::error_code error;
    fs::directory_iterator entries(folder.file, error);
    if (error) throw std::runtime_error(folder.written + ": cannot list the masks' folder: " + error.message());
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : entries) {
        if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting here fixes the order of the candidates under each
    // stem.
    std::sort(names.begin(), names.end());
    std::map<std::string, std::vector<files::file_location>> by_stem;
    for (const std::string& name : names) {
        const files::file_location mask = files::parse_location(path_in(folder, name));
        // Files of a type that is not read are passed over, while a.tif and a.png both land under
        // "a", which is how pair() notices a doubled mask.
        if (mask.format) by_stem[output_stem(mask)].push_back(mask);
    }
    return by_stem;
}

std::string listed(const std::vector<std::string>& texts, const std::string& between)
{
    std::string list;
    for (const std::string& text : texts) list += (list.empty() ? "" : between) + text;
    return list;
}

bool same_file(const std::string& a, const std::string& b)
{
    // On failure the call returns false, so files that cannot be compared count as different.
    std::error_code error;
    return fs::equivalent(a, b, error);
}

}  // namespace

pairing pair(const std::vector<files::file_location>& markers, const files::file_location& folder)
{
    std::map<std::string, std::vector<files::file_location>> by_stem = masks_by_stem(folder);
    pairing p;
    std::vector<std::string> unreadable, missing, twice, own;
    // Keyed by stem, not by image: markers images from two folders that share a stem also share
    // the mask.
    std::map<std::string, bool> taken;
    for (const files::file_location& m : markers) {
        // A markers file that is not there (a glob that matched nothing),
        // or a folder, has no mask to blame: say what is wrong with it.
        try {
            files::check_regular_file(m.file);
        } catch (const files::file_error& e) {
            unreadable.push_back(e.what());
            // An empty entry keeps masks[k] in step with markers[k]; the fault just noted means
            // this list is never returned.
            p.masks.emplace_back();
            continue;
        }
        // Parsed again from the bare file, so that "plate/a.mat:seeds" looks for "a" and not for
        // "a_seeds", as output_stem would give with the variable.
        const std::string stem = output_stem(files::parse_location(m.file));
        const auto found = by_stem.find(stem);
        if (found == by_stem.end()) {
            missing.push_back(m.written);
            p.masks.emplace_back();
            continue;
        }
        taken[stem] = true;
        const std::vector<files::file_location>& candidates = found->second;
        if (candidates.size() > 1) {
            std::vector<std::string> names;
            names.reserve(candidates.size());
            for (const files::file_location& c : candidates) names.push_back(c.written);
            twice.push_back(m.written + " has " + std::to_string(names.size()) + " masks, " + listed(names, " and "));
        } else if (same_file(m.file, candidates.front().file)) {
            own.push_back(m.written);
        }
        p.masks.push_back(candidates.front());
    }

    std::vector<std::string> faults;
    if (!unreadable.empty()) faults.push_back(listed(unreadable, "; "));
    if (missing.size() == 1) {
        faults.push_back(missing.front() + " has no mask in " + folder.written + " (a file of the same name, .tif, " +
                         ".tiff, .png or .mat)");
    } else if (!missing.empty()) {
        faults.push_back(std::to_string(missing.size()) + " markers images have no mask in " + folder.written +
                         " (a file of the same name, .tif, .tiff, .png or .mat): " + listed(missing, ", "));
    }
    if (!twice.empty()) faults.push_back(listed(twice, "; ") + ": keep one mask of each name in " + folder.written);
    if (!own.empty()) {
        faults.push_back(listed(own, ", ") + (own.size() == 1 ? " is its own mask" : " are their own masks") +
                         ": --masks " + folder.written + " names the markers' folder, not the masks'");
    }
    if (!faults.empty()) throw std::runtime_error(listed(faults, "; "));

    for (const auto& [stem, candidates] : by_stem) {
        if (taken.count(stem) != 0) continue;
        for (const files::file_location& c : candidates) p.unused.push_back(c.written);
    }
    // The map runs in stem order, which differs from name order: "a" comes before "a-b", but
    // "a-b.tif" before "a.tif".
    std::sort(p.unused.begin(), p.unused.end());
    return p;
}

}  // namespace labelmex::runs::mask_pairs
