// Every path a command will write, worked out before any work: a batch
// whose inputs would land on one output, two outputs of one call that are
// one file, an output that is an input, or a batch folder named like an
// image file would each lose or hide data, and are refused up front.
#ifndef LABELMEX_CLI_OUTPUT_PLAN_H
#define LABELMEX_CLI_OUTPUT_PLAN_H

#include <cstddef>
#include <string>
#include <vector>

#include "file_location.h"

namespace labelmex::runs {

// "cells" for "plate/cells.tif"; "stack_labels" for "stack.mat:labels".
std::string output_stem(const files::file_location& input);

// FOLDER/NAME, for a file in a batch's folder, with one slash between
// (files::path_in).
std::string path_in(const files::file_location& folder, const std::string& name);

// For each input, FOLDER/STEM.EXTENSION. Throws std::invalid_argument
// naming both inputs when two map to one output.
std::vector<files::file_location> batch_outputs(const std::vector<files::file_location>& inputs,
                                                const files::file_location& folder, const std::string& extension);

// Throws std::invalid_argument when two of `outputs` (non-empty entries)
// name one file, or an output names one of `inputs`; .mat locations
// count by their file. The same file reached by another path (a link, a
// "./") counts as the same.
void check_distinct(const std::vector<files::file_location>& inputs, const std::vector<files::file_location>& outputs);

// Several images write into a folder: refuses (with a hint) an -o that
// names an image file rather than a folder (files::file_location::
// names_folder).
void check_batch_output(std::size_t images, const files::file_location& output);

// A batch draws its previews into a folder, by the same rule: refuses a
// --preview that names an image file (pv.png) rather than a folder.
void check_batch_previews(const files::file_location& previews);

// And its distances (marker-flood's --distance), by the same rule.
void check_batch_distances(const files::file_location& distances);

// Makes the folder `path` unless it exists (with what the umask allows, as
// any other program's would); false when it cannot be had.
bool make_folder(const std::string& path);

// Previews are PNG pictures: throws files::file_error for a name that says
// otherwise (pv.tif, r.mat:x), whose readers would be misled.
void check_preview_name(const files::file_location& preview);

// The change table is a CSV file: throws files::file_error for a name that
// says otherwise, an image's above all (--changes a.tif b.tif takes a.tif
// for the table's name).
void check_table_name(const files::file_location& table);

}  // namespace labelmex::runs

#endif
