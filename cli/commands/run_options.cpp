#include "run_options.h"

#include "worker_pool.h"

namespace labelmex::commands::run_options {

void add(CLI::App* command, runs::batch_run::settings& s, bool batch)
{
    if (batch) {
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
        ->check(CLI::IsMember({"tif", "png", "mat"}))
        ->capture_default_str();
}

std::string records_file(const runs::batch_run::settings& s) { return s.json == "-" ? "" : s.json; }

std::string unknown_option(const CLI::App& app, int argc, const char* const* argv)
{
    const CLI::App* current = &app;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--") break;
        if (a.size() < 2 || a[0] != '-') {
            // A subcommand's name moves the lookup to its options.
            for (const CLI::App* sub : current->get_subcommands({})) {
                if (sub->check_name(a)) current = sub;
            }
            continue;
        }
        if (a.compare(0, 2, "--") == 0) {
            a = a.substr(0, a.find('='));
        } else if (a.size() > 2) {
            a = a.substr(0, 2);  // -j4
        } else if (a[1] >= '0' && a[1] <= '9') {
            continue;  // a negative number is a value
        }
        if (current->get_option_no_throw(a) == nullptr && app.get_option_no_throw(a) == nullptr) return argv[k];
    }
    return "";
}

}  // namespace labelmex::commands::run_options
