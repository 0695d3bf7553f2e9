// What the command's options say about reading inputs and writing results,
// shared by both commands.
#ifndef LABELMEX_CLI_JOB_SETTINGS_H
#define LABELMEX_CLI_JOB_SETTINGS_H

#include <cstdint>
#include <string>

#include "image_files.h"

namespace labelmex::jobs {

struct job_settings {
    files::read_options read;
    // Pass file values to the plug-ins unchanged, as a host call would,
    // instead of refusing those the int32 conversion changes.
    bool as_host = false;
    // Errors only: not even word of a long repair (--quiet).
    bool quiet = false;
    std::string type;           // forced class of label outputs, or empty
    std::string distance_type;  // forced class of distance outputs, or empty
    // A repair's cleared pieces of at least this many pixels get labels of
    // their own (--keep-cleared); 0: none.
    int32_t keep_cleared = 0;
    // A repair returns the pieces it rewrote, for the change table (--changes).
    bool changes = false;
    // Previews reduced 1:N (--preview-scale); 0 leaves it to the preview
    // (pictures::preview::automatic).
    int32_t preview_scale = 0;
};

}  // namespace labelmex::jobs

#endif
