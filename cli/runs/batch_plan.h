// Where each input's outputs go, worked out once for every command before
// any work: the locations given, for a single input; FOLDER/STEM.TYPE in a
// batch (several inputs, or a folder as -o), STEM being the first input's
// (output_plan.h). Every plan that would lose or hide data is refused
// here; the folders it writes into are made once it stands.
#ifndef LABELMEX_CLI_BATCH_PLAN_H
#define LABELMEX_CLI_BATCH_PLAN_H

#include <cstddef>
#include <string>
#include <vector>

#include "batch_run.h"
#include "file_location.h"

namespace labelmex::runs::batch_plan {

// One kind of output each input gets. Roles known here: "labels" (-o,
// always first), "distance" (--distance), "preview" (--preview, a PNG
// picture).
struct output_kind {
    std::string role;
    files::file_location given;  // a file for a single input, a folder in a batch; empty: not written
    std::string type;            // its file type in a batch: "tif", "png" or "mat"
};

// Whether `inputs` inputs written to `output` make a batch: several, or a
// folder as -o (one that exists, or a name ending in "/": a batch of one).
bool is_batch(std::size_t inputs, const files::file_location& output);

// A folder a plan writes into, and what for ("output", "picture", ...).
struct folder {
    std::string path;
    std::string what;
};

// Adds to each of `items` (whose inputs are filled, the first naming the
// item) its outputs, one per kind given, in the order of `kinds`: in a
// batch of several, every kind into its folder; otherwise a kind named as
// a folder (labels in a batch of one, --preview pictures/) into it, the
// others to the file given. Refuses a batch output named like a file, two
// outputs that are one file, an output that is an input (of any item),
// `records` or `table` (the change table, empty for none), a table not
// named .csv, and, for an output to a file, one of unknown type or a
// preview not named .png. Throws std::invalid_argument, std::runtime_error
// or files::file_error with the one-line reason; returns the folders to
// make.
std::vector<folder> plan(std::vector<batch_run::item>& items, const std::vector<output_kind>& kinds, bool batch,
                         const files::file_location& records, const files::file_location& table = {});

// Makes `folders`; throws std::runtime_error for one that cannot be had.
void make_folders(const std::vector<folder>& folders);

// The output of `it` in `role`, or the empty location when it has none.
const files::file_location& output_of(const batch_run::item& it, const std::string& role);

}  // namespace labelmex::runs::batch_plan

#endif
