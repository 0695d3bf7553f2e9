// Where each input's outputs go, worked out once for every command before
// any work: the locations given, for a single input; FOLDER/STEM.TYPE in a
// batch (several inputs, or a folder as -o), STEM being the first input's
// (output_plan.h). Every plan that would lose or hide data is refused
// here, and a batch's folders are made.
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

// Whether `inputs` inputs written to `output` make a batch.
bool is_batch(std::size_t inputs, const files::file_location& output);

// Adds to each of `items` (whose inputs are filled, the first naming the
// item) its outputs, one per kind given, in the order of `kinds`. Refuses
// a batch output named like a file, two outputs that are one file, an
// output that is an input (of any item) or `records`, and, for a single
// input, an -o of unknown type or a preview not named .png. Throws
// std::invalid_argument, std::runtime_error or files::file_error with the
// one-line reason.
void plan(std::vector<batch_run::item>& items, const std::vector<output_kind>& kinds, bool batch,
          const files::file_location& records);

// The output of `it` in `role`, or the empty location when it has none.
const files::file_location& output_of(const batch_run::item& it, const std::string& role);

}  // namespace labelmex::runs::batch_plan

#endif
