// Every path a command will write, worked out before any work: a batch
// whose inputs would land on one output, two outputs of one call that are
// one file, or an output that is an input would each lose data, and are
// refused up front.
#ifndef LABELMEX_CLI_OUTPUT_PLAN_H
#define LABELMEX_CLI_OUTPUT_PLAN_H

#include <string>
#include <vector>

namespace labelmex::runs {

// "cells" for "plate/cells.tif"; "stack_labels" for "stack.mat:labels".
std::string output_stem(const std::string& input);

// For each input, FOLDER/STEM.EXTENSION. Throws std::invalid_argument
// naming both inputs when two map to one output.
std::vector<std::string> batch_outputs(const std::vector<std::string>& inputs, const std::string& folder,
                                       const std::string& extension);

// Throws std::invalid_argument when two of `outputs` (non-empty entries)
// name one file, or an output names one of `inputs`; .mat locations
// count by their file. The same file reached by another path (a link, a
// "./") counts as the same.
void check_distinct(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// Whether `path` is a folder that exists.
bool is_folder(const std::string& path);

// Makes the folder `path` unless it exists (with what the umask allows, as
// any other program's would); false when it cannot be had.
bool make_folder(const std::string& path);

// Previews are PNG pictures: throws files::file_error for a name
// that says otherwise (pv.tif, r.mat:x), whose readers would be misled.
void check_preview_name(const std::string& location);

}  // namespace labelmex::runs

#endif
