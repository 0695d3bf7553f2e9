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

void make_batch_folder(const output_kind& kind)
{
    const char* what = kind.role == "labels" ? "output" : kind.role == "preview" ? "picture" : kind.role.c_str();
    if (!make_folder(kind.given.written)) {
        throw std::runtime_error(kind.given.written + ": cannot make the " + what + " folder");
    }
}

// What a single input's outputs must be named: a type the writers know,
// a picture's .png, distances (which hold fractions, Inf and NaN) in a
// file that keeps them.
void check_single_names(const std::vector<output_kind>& kinds)
{
    for (const output_kind& kind : kinds) {
        if (kind.role == "labels") files::format_of(kind.given);
        if (kind.role == "distance" && files::format_of(kind.given) == files::format::png) {
            throw files::file_error(kind.given.written + ": distances need a TIFF (.tif) or a .mat file");
        }
    }
}

}  // namespace

bool is_batch(std::size_t inputs, const files::file_location& output) { return inputs > 1 || output.folder; }

void plan(std::vector<batch_run::item>& items, const std::vector<output_kind>& kinds, bool batch,
          const files::file_location& records)
{
    std::vector<output_kind> given;
    for (const output_kind& kind : kinds) {
        if (!kind.given.empty()) given.push_back(kind);
    }
    if (batch) {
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

    std::vector<files::file_location> outputs;
    if (batch) {
        std::vector<files::file_location> firsts;
        firsts.reserve(items.size());
        for (const batch_run::item& it : items) firsts.push_back(it.inputs.front().second);
        for (const output_kind& kind : given) {
            const std::vector<files::file_location> each = batch_outputs(firsts, kind.given, kind.type);
            for (std::size_t k = 0; k < items.size(); ++k) items[k].outputs.emplace_back(kind.role, each[k]);
            outputs.insert(outputs.end(), each.begin(), each.end());
        }
    } else {
        check_single_names(given);
        for (const output_kind& kind : given) {
            items.front().outputs.emplace_back(kind.role, kind.given);
            outputs.push_back(kind.given);
        }
    }
    outputs.push_back(records);
    check_distinct(inputs, outputs);
    for (const output_kind& kind : given) {
        if (batch) {
            make_batch_folder(kind);
        } else if (kind.role == "preview") {
            check_preview_name(kind.given);
        }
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
