// fragment-merge on one input file: read, check, repair each page, write
// the result and its picture together.
#ifndef LABELMEX_CLI_FRAGMENT_MERGE_JOB_H
#define LABELMEX_CLI_FRAGMENT_MERGE_JOB_H

#include <string>

#include "job_settings.h"
#include "plugin_runner.h"
#include "file_location.h"
#include "job_figures.h"

namespace labelmex::jobs {

// Repairs the image at `input` and writes it to `output` and, unless
// `picture` is the empty location, a picture of page 1 before and after. Both land
// together or neither does. With settings.keep_cleared, each cleared piece
// of that many pixels or more gets a label of its own before anything is
// written: above every label of the file, numbered page by page and within
// a page in column order of the pieces' first pixels. Returns the repair's
// figures, summed over the pages, and with settings.changes the pieces it
// rewrote. Throws files::file_error, plugin_error or std::invalid_argument.
findings fragment_merge_file(plugin_runner& plugins, const files::file_location& input,
                             const files::file_location& output, const files::file_location& picture,
                             const job_settings& settings);

}  // namespace labelmex::jobs

#endif
