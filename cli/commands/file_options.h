// The options both file commands take for reading inputs and writing
// results: --max-pixels, --each-page, --as-host, --type, --preview-scale
// and, for commands that write distances, --distance-type.
#ifndef LABELMEX_CLI_FILE_OPTIONS_H
#define LABELMEX_CLI_FILE_OPTIONS_H

#include <CLI/CLI.hpp>

#include "job_settings.h"

namespace labelmex::commands {

// Adds them to `command`, filling `s` when it is parsed.
void add_file_options(CLI::App* command, jobs::job_settings& s, bool distances);

}  // namespace labelmex::commands

#endif
