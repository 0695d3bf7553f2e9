// marker-flood on one pair of files: read, check, grow each page, write
// the labels, distances and picture together.
#ifndef LABELMEX_CLI_MARKER_FLOOD_JOB_H
#define LABELMEX_CLI_MARKER_FLOOD_JOB_H

#include <string>

#include "job_settings.h"
#include "plugin_runner.h"
#include "file_location.h"
#include "job_figures.h"

namespace labelmex::jobs {

struct flood_files {
    files::file_location markers;
    files::file_location mask;
    files::file_location output;
    files::file_location distance;  // empty: not written
    files::file_location picture;   // empty: not drawn
};

// Grows the markers through the mask (non-zero is true, from any file;
// with settings.as_host a .mat mask goes to the plug-in as it is) and
// writes what `paths` names; all of it lands together or none does.
// Returns the growth's figures over all pages.
std::vector<figure> marker_flood_files(plugin_runner& plugins, const flood_files& paths, const job_settings& settings);

}  // namespace labelmex::jobs

#endif
