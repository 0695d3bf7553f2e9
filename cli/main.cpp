// labelmex: the two plug-ins on image files, through the embedded host.
// Here the command line is parsed and handed to the subcommand it names;
// each subcommand declares its options and runs its job (commands/).
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>

#include "command_line_slips.h"
#include "demo_command.h"
#include "fragment_merge_command.h"
#include "install_lookup.h"
#include "interrupt.h"
#include "marker_flood_command.h"
#include "plugin_runner.h"

namespace {

namespace commands = labelmex::commands;
namespace jobs = labelmex::jobs;

const char* const description =
    "labelmex: repair and grow label images (2-D integer rasters, 0 = background)\n"
    "with the labelmex plug-ins, on TIFF, PNG and .mat files, without MATLAB or Octave.\n\n"
    "Files: TIFF (grey, 1 to 64-bit integers, 32/64-bit floats, strips or tiles), PNG (1 to\n"
    "16-bit grey, or palette: the indices), and .mat variables written FILE.mat:NAME (NAME may\n"
    "be left out when the file holds one variable). The element class of the file is kept; the\n"
    "plug-ins convert it to int32, and values that conversion would change are refused.\n\n"
    "Exit status: 0 when every file worked, 1 when any failed, 2 for a usage error, 130 when interrupted.\n\n"
    "Example:\n  labelmex demo\n  labelmex fragment-merge cells.tif -o repaired.tif --preview check.png";

int parse_and_run(int argc, char** argv)
{
    CLI::App app{description, "labelmex"};
    // CLI11 keeps a reference to this string and writes the parsed value into it, so it must stay
    // in scope until parsing is over. The value set here remains when the option is not given, and
    // the help text shows it as the default.
    std::string plugin_dir = jobs::install_lookup::plugin_dir();
    CLI::Option* plugin_dir_option =
        app.add_option("--plugin-dir", plugin_dir, "folder holding marker_flood_mex.so and fragment_merge_mex.so")
            ->capture_default_str();
    // Zero subcommands is accepted here so that a bare call reaches the help branch below instead
    // of ending as a parse error.
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", "labelmex " LABELMEX_VERSION);
    // All three are built on the app before the parse, since CLI11 only recognises options and
    // subcommands that exist by then.
    commands::fragment_merge_command merge(app);
    commands::marker_flood_command flood(app);
    commands::demo_command demo(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws ParseError for --help and --version, so this path answers those
        // requests as well as real mistakes.
        return commands::command_line_slips::answer(app, e, argc, argv);
    }
    if (app.get_subcommands().empty()) {
        std::cerr << app.help();
        return commands::command_line_slips::usage_status;
    }
    // The count tells a folder named by the user from the looked-up default; the string alone
    // cannot, as it is filled either way.
    jobs::plugin_runner plugins(plugin_dir, plugin_dir_option->count() > 0);
    if (merge.chosen()) return merge.run(plugins);
    if (flood.chosen()) return flood.run(plugins);
    // One subcommand was given and it is neither of the two above, so it is the demo.
    return demo.run(plugins);
}

}  // namespace

int main(int argc, char** argv)
{
    labelmex::files::interrupt::install();
    try {
        return parse_and_run(argc, argv);
    } catch (const labelmex::commands::command_line_slips::usage_error& e) {
        // This handler stands before the general one so that a usage error raised while a command
        // runs exits with 2 and not 1.
        std::cerr << "labelmex: " << e.what() << "\n";
        return labelmex::commands::command_line_slips::usage_status;
    } catch (const std::exception& e) {
        std::cerr << "labelmex: " << e.what() << "\n";
        return 1;
    }
}
