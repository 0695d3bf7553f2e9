#include "batch_plan.h"

#include <stdexcept>

#include "file_error.h"
#include "output_plan.h"

namespace labelmex::runs::batch_plan {
namespace {

// A batch writes each kind into a folder of its own: refuses one named
// like a file, as the option was written.
void check_batch_folder(const output_kind& kind, std::size_t inputs)
{
    if (kind.role == "labels") check_batch_output(inputs, kind.given);
    if (kind.role == "preview") check_batch_previews(kind.given);
    if (kind.role == "distance") check_batch_distances(kind.given);
}

// Whether `kind` is written into a folder, one file per input: every kind
// in a batch of several inputs; otherwise the labels of a batch (of one),
// and any kind named as a folder.
bool into_folder(const output_kind& kind, bool batch, std::size_t inputs)
{
    if (batch && (inputs > 1 || kind.role == "labels")) return true;
    return kind.given.is_folder();
}

// What an output to a file must be named: a type the writers know, a
// picture's .png (checked last), distances (which hold fractions, Inf and
// NaN) in a file that keeps them.
void check_file_name(const output_kind& kind)
{
    if (kind.role == "labels") files::format_of(kind.given);
    if (kind.role == "distance" && files::format_of(kind.given) == files::format::png) {
        throw files::file_error(kind.given.written + ": distances need a TIFF (.tif) or a .mat file");
    }
}

}  // namespace

bool is_batch(std::size_t inputs, const files::file_location& output) { return inputs > 1 || output.is_folder(); }

std::vector<folder> plan(std::vector<batch_run::item>& items, const std::vector<output_kind>& kinds, bool batch,
                         const files::file_location& records, const files::file_location& table)
{
    if (!table.empty()) check_table_name(table);
    std::vector<output_kind> given;
    for (const output_kind& kind : kinds) {
        if (!kind.given.empty()) given.push_back(kind);
    }
    if (batch && items.size() > 1) {
        for (const output_kind& kind : given) check_batch_folder(kind, items.size());
    }
    std::vector<files::file_location> inputs;
    for (const batch_run::item& it : items) {
        for (const auto& [role, where] : it.inputs) {
            files::check_variable_name(where, false);
            inputs.push_back(where);
        }
    }
    for (const output_kind& kind : given) {
        if (kind.role != "preview") files::check_variable_name(kind.given, true);
    }

    std::vector<files::file_location> firsts;
    firsts.reserve(items.size());
    for (const batch_run::item& it : items) firsts.push_back(it.inputs.front().second);
    std::vector<files::file_location> outputs;
    std::vector<folder> folders;
    for (const output_kind& kind : given) {
        if (into_folder(kind, batch, items.size())) {
            const std::vector<files::file_location> each = batch_outputs(firsts, kind.given, kind.type);
            for (std::size_t k = 0; k < items.size(); ++k) items[k].outputs.emplace_back(kind.role, each[k]);
            outputs.insert(outputs.end(), each.begin(), each.end());
            folders.push_back({kind.given.written, kind.role == "labels"    ? "output"
                                                   : kind.role == "preview" ? "picture"
                                                                            : kind.role});
        } else {
            check_file_name(kind);
            items.front().outputs.emplace_back(kind.role, kind.given);
            outputs.push_back(kind.given);
        }
    }
    outputs.push_back(records);
    outputs.push_back(table);
    check_distinct(inputs, outputs);
    for (const output_kind& kind : given) {
        if (kind.role == "preview" && !into_folder(kind, batch, items.size())) check_preview_name(kind.given);
    }
    return folders;
}

void make_folders(const std::vector<folder>& folders)
{
    for (const folder& f : folders) {
        if (!make_folder(f.path)) throw std::runtime_error(f.path + ": cannot make the " + f.what + " folder");
    }
}

const files::file_location& output_of(const batch_run::item& it, const std::string& role)
{
    static const files::file_location none;
    for (const auto& [r, where] : it.outputs) {
        if (r == role) return where;
    }
    return none;
}

}  // namespace labelmex::runs::batch_plan
