/*
 * Declares the shared options on a CLI11 command, which keeps references to the variables passed
 * in, so these must outlive parsing. records_file gives its answer from the parsed settings.
 */
#include "run_options.h"

#include "command_line_slips.h"
#include "worker_pool.h"

namespace labelmex::commands::run_options {

void add(CLI::App* command, runs::batch_run::settings& s, bool batch)
{
    if (batch) {
        // Set before the option is declared, since capture_default_str takes the default shown in
        // the help from the current value.
        s.jobs = runs::worker_pool::available_cores();
        command->add_option("-j,--jobs", s.jobs, "files at once, each in a worker process")
            ->check(CLI::Range(1, 4096))
            ->capture_default_str();
        command->add_flag("--skip-existing", s.skip_existing,
                          "leave out images whose outputs all exist (to resume an interrupted batch)");
    }
    command->add_option("--json", s.json, "one JSON record per file (one a line) to FILE, or - for standard output")
        ->type_name("FILE|-");
    command->add_flag("-q,--quiet", s.quiet, "print errors only");
}

void add_format(CLI::App* command, std::string& format)
{
    command->add_option("--format", format, "output type in a batch")
        ->check(command_line_slips::one_of({"tif", "png", "mat"}))
        ->capture_default_str();
}

// "-" means standard output, so there is no file to compare with the inputs and other outputs.
std::string records_file(const runs::batch_run::settings& s) { return s.json == "-" ? "" : s.json; }

}  // namespace labelmex::commands::run_options
