// The options every file command shares: -j, --json, --quiet and, for
// batches, --skip-existing and --format.
#ifndef LABELMEX_CLI_RUN_OPTIONS_H
#define LABELMEX_CLI_RUN_OPTIONS_H

#include <CLI/CLI.hpp>

#include <string>

#include "batch_run.h"

namespace labelmex::commands::run_options {

// Adds the options to `command`, filling `s`; `batch` adds -j and
// --skip-existing. -j defaults to the cores this process may use.
void add(CLI::App* command, runs::batch_run::settings& s, bool batch);

// Adds --format, the type of a batch's label outputs, filling `format`
// ("tif" unless given).
void add_format(CLI::App* command, std::string& format);

// The file --json writes, or "" (none, or standard output): an output like
// the others, which must not be an input or another output.
std::string records_file(const runs::batch_run::settings& s);

}  // namespace labelmex::commands::run_options

#endif
