// labelmex: the two plug-ins on image files, through the embedded host.
// This file holds the options and the batch loop; the work on one input
// is in fragment_merge_job and marker_flood_job.
#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "demo_sample.h"
#include "fragment_merge_job.h"
#include "image_files.h"
#include "install_lookup.h"
#include "interrupt.h"
#include "marker_flood_job.h"
#include "output_plan.h"
#include "output_types.h"
#include "plugin_runner.h"
#include "run_options.h"

namespace {

namespace files = labelmex::files;
namespace jobs = labelmex::jobs;
namespace runs = labelmex::runs;
namespace run_options = labelmex::commands::run_options;
namespace interrupt = labelmex::files::interrupt;
using labelmex::jobs::job_settings;
using labelmex::jobs::plugin_runner;
namespace demo_sample = labelmex::pictures::demo_sample;
namespace batch_run = labelmex::runs::batch_run;

bool is_folder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Folders get what the umask allows, as any other program's would.
bool make_folder(const std::string& path) { return is_folder(path) || mkdir(path.c_str(), 0777) == 0; }

struct merge_options {
    std::vector<std::string> images;
    std::string output;
    std::string preview;
    std::string format = "tif";
};

int run_fragment_merge(plugin_runner& plugins, const merge_options& o, const job_settings& settings,
                       const batch_run::settings& run)
{
    run_options::check_batch_output(o.images.size(), o.output);
    for (const std::string& image : o.images) files::check_variable_name(image, false);
    files::check_variable_name(o.output, true);
    const bool batch = o.images.size() > 1 || is_folder(o.output);
    std::vector<std::string> outputs, pictures;
    if (batch) {
        outputs = runs::batch_outputs(o.images, o.output, o.format);
        if (!o.preview.empty()) pictures = runs::batch_outputs(o.images, o.preview, "png");
        std::vector<std::string> all = outputs;
        all.insert(all.end(), pictures.begin(), pictures.end());
        all.push_back(run_options::records_file(run));
        runs::check_distinct(o.images, all);
        if (!make_folder(o.output)) {
            std::cerr << "labelmex: " << o.output << ": cannot make the output folder\n";
            return 1;
        }
        if (!o.preview.empty() && !make_folder(o.preview)) {
            std::cerr << "labelmex: " << o.preview << ": cannot make the picture folder\n";
            return 1;
        }
    } else {
        files::format_of(o.output);  // a bad extension is reported before any work
        runs::check_distinct(o.images, {o.output, o.preview, run_options::records_file(run)});
        if (!o.preview.empty()) runs::check_preview_name(o.preview);
        outputs = {o.output};
        pictures = {o.preview};
    }
    if (pictures.empty()) pictures.assign(o.images.size(), "");
    std::vector<batch_run::item> items;
    for (std::size_t k = 0; k < o.images.size(); ++k) {
        batch_run::item it{{{"input", o.images[k]}}, {{"labels", outputs[k]}}};
        if (!pictures[k].empty()) it.outputs.push_back({"preview", pictures[k]});
        items.push_back(std::move(it));
    }
    job_settings job = settings;
    job.quiet = run.quiet;
    return batch_run::run("fragment-merge", "repaired", items, batch, run, [&](std::size_t k) {
        return jobs::fragment_merge_file(plugins, o.images[k], outputs[k], pictures[k], job);
    });
}

int run_marker_flood(plugin_runner& plugins, const jobs::flood_files& f, const job_settings& settings,
                     const batch_run::settings& run)
{
    for (const std::string& input : {f.markers, f.mask}) files::check_variable_name(input, false);
    for (const std::string& output : {f.output, f.distance}) files::check_variable_name(output, true);
    files::format_of(f.output);
    if (!f.distance.empty() && files::format_of(f.distance) == files::format::png) {
        throw files::file_error(f.distance + ": distances need a TIFF (.tif) or a .mat file");
    }
    runs::check_distinct({f.markers, f.mask}, {f.output, f.distance, f.picture, run_options::records_file(run)});
    if (!f.picture.empty()) runs::check_preview_name(f.picture);
    batch_run::item it{{{"markers", f.markers}, {"mask", f.mask}}, {{"labels", f.output}}};
    if (!f.distance.empty()) it.outputs.push_back({"distance", f.distance});
    if (!f.picture.empty()) it.outputs.push_back({"preview", f.picture});
    return batch_run::run("marker-flood", "grown", {it}, false, run,
                          [&](std::size_t) { return jobs::marker_flood_files(plugins, f, settings); });
}

int run_demo(plugin_runner& plugins, const std::string& dir)
{
    if (!make_folder(dir)) {
        std::cerr << "labelmex: " << dir << ": cannot make the folder\n";
        return 1;
    }
    const demo_sample::sample s = demo_sample::make(2026);
    files::write_array(dir + "/labels.tif", s.labels.get(), "labels");
    files::write_array(dir + "/markers.tif", s.markers.get(), "markers");
    files::write_array(dir + "/mask.png", s.mask.get(), "mask");

    const job_settings settings;
    jobs::fragment_merge_file(plugins, dir + "/labels.tif", dir + "/repaired.tif", dir + "/fragment_merge.png", settings);
    jobs::marker_flood_files(plugins,
                                 {dir + "/markers.tif", dir + "/mask.png", dir + "/grown.tif", dir + "/distance.tif",
                                  dir + "/marker_flood.png"},
                                 settings);

    std::cout << "A sample of " << s.cells << " cells, " << s.split << " of them split, in " << dir << "/:\n"
              << "  labels.tif, markers.tif, mask.png   the inputs\n"
              << "  repaired.tif                       labelmex fragment-merge labels.tif\n"
              << "  grown.tif, distance.tif            labelmex marker-flood markers.tif mask.png\n"
              << "  fragment_merge.png                 before and after, changed pixels outlined\n"
              << "  marker_flood.png                   grown labels and distances\n";
    return 0;
}

// The options both commands take for reading and writing files.
void add_file_options(CLI::App* command, job_settings& s, bool distances)
{
    command->add_option("--max-pixels", s.read.max_pixels, "refuse images of more pixels than this")
        ->check(CLI::Range(uint64_t(1), files::default_max_pixels))
        ->capture_default_str();
    command->add_flag("--each-page", s.read.each_page,
                      "treat each page of a multi-page TIFF (or M x N x P .mat variable) as an image of its own; "
                      "the result has as many pages");
    command->add_flag("--as-host", s.as_host,
                      "pass values the int32 conversion changes (NaN, Inf, fractions, beyond int32) to the plug-in "
                      "unchanged, as a MATLAB or Octave call would, instead of refusing them");
    command->add_option("--type", s.type, "class of the label output (default: uint16 when every value fits, else int32)")
        ->check(CLI::IsMember(jobs::output_class_names()));
    if (distances) {
        command->add_option("--distance-type", s.distance_type,
                            "class of the distance output (default: single when every finite value is below 2^24, else double)")
            ->check(CLI::IsMember(jobs::output_class_names()));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    interrupt::install();
    CLI::App app{"labelmex: repair and grow label images (2-D integer rasters, 0 = background)\n"
                 "with the labelmex plug-ins, on TIFF, PNG and .mat files, without MATLAB or Octave.\n\n"
                 "Files: TIFF (grey, 1 to 64-bit integers, 32/64-bit floats, strips or tiles), PNG (1 to\n"
                 "16-bit grey, or palette: the indices), and .mat variables written FILE.mat:NAME (NAME may\n"
                 "be left out when the file holds one variable). The element class of the file is kept; the\n"
                 "plug-ins convert it to int32, and values that conversion would change are refused.\n\n"
                 "Example:\n  labelmex demo\n  labelmex fragment-merge cells.tif -o repaired.tif --preview check.png",
                 "labelmex"};
    std::string plugin_dir = jobs::install_lookup::plugin_dir();
    CLI::Option* plugin_dir_option =
        app.add_option("--plugin-dir", plugin_dir, "folder holding marker_flood_mex.so and fragment_merge_mex.so")
            ->capture_default_str();
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", "labelmex " LABELMEX_VERSION);

    merge_options merge;
    job_settings merge_settings;
    CLI::App* fm = app.add_subcommand("fragment-merge", "repair labels split into several 4-connected pieces");
    fm->footer(
        "The largest piece of a split label keeps the label; each smaller piece goes to the\n"
        "neighbouring label it touches most, or to 0 (pixels on the image's outer edge count no\n"
        "contacts). Output: the repaired labels, in a TIFF or PNG as uint16 when every label fits\n"
        "(else int32), in a .mat file as int32 (variable image_out, or FILE.mat:NAME, which keeps\n"
        "the file's other variables).\n\n"
        "Several images, or a folder as -o, make a batch: one output per input in that folder, named\n"
        "after the input, of the type --format gives; a file that fails is reported and the rest go on.\n"
        "-j files run at once, each in a worker process; Ctrl-C removes what is not finished, and\n"
        "--skip-existing resumes. Each file gets a line of figures (--json: a record).\n\n"
        "Examples:\n  labelmex fragment-merge cells.tif -o repaired.tif --preview check.png\n"
        "  labelmex fragment-merge plate/*.png -o repaired/ --format mat\n"
        "  labelmex fragment-merge plate/*.tif -o repaired/ -j 8 --json records.jsonl --skip-existing");
    fm->add_option("images", merge.images, "label images (TIFF, PNG, FILE.mat:NAME)")->required();
    fm->add_option("-o,--output", merge.output, "output file (.tif, .png, .mat), or folder for a batch")->required();
    fm->add_option("--preview", merge.preview, "picture (PNG) of before and after (page 1); for a batch, a folder");
    fm->add_option("--format", merge.format, "output type in a batch")->check(CLI::IsMember({"tif", "png", "mat"}))->capture_default_str();
    add_file_options(fm, merge_settings, false);
    batch_run::settings merge_run;
    run_options::add(fm, merge_run, true);

    jobs::flood_files flood;
    job_settings flood_settings;
    CLI::App* mf = app.add_subcommand("marker-flood", "grow marker labels through a mask");
    mf->footer(
        "Labels grow one 4-connected step per pass, all at once; every mask pixel a marker reaches\n"
        "takes the label of a nearest marker. Output: the labels (uint16 when they fit, else int32;\n"
        "int32 in .mat, variable label_matrix); with --distance, each pixel's step distance (0 at\n"
        "markers, +Inf for mask pixels no marker reaches, NaN outside the mask) as single when exact,\n"
        "else double (double in .mat, variable distance_matrix). --preview asks for the distances too.\n\n"
        "The mask: non-zero means true, from any file (with --as-host a .mat mask goes to the plug-in\n"
        "as it is, which takes only logical masks).\n\n"
        "Example:\n  labelmex marker-flood seeds.tif foreground.png -o cells.tif --distance steps.tif");
    mf->add_option("markers", flood.markers, "marker image (TIFF, PNG, FILE.mat:NAME)")->required();
    mf->add_option("mask", flood.mask, "mask image of the same size")->required();
    mf->add_option("-o,--output", flood.output, "grown labels (.tif, .png, .mat)")->required();
    mf->add_option("--distance", flood.distance, "step distances (.tif or .mat)");
    mf->add_option("--preview", flood.picture, "picture (PNG) of the labels and distances (page 1)");
    add_file_options(mf, flood_settings, true);
    batch_run::settings flood_run;
    run_options::add(mf, flood_run, false);

    std::string demo_dir = "labelmex-demo";
    CLI::App* demo = app.add_subcommand("demo", "run both commands on a synthetic sample and picture the results");
    demo->footer(
        "Writes a synthetic cell-like sample (a few hundred labels, some split; markers at the cell\n"
        "centres; the foreground as mask), runs both commands on it and writes the results and the\n"
        "pictures.\n\n"
        "Example:\n  labelmex demo /tmp/labelmex-demo");
    demo->add_option("dir", demo_dir, "where to write the sample")->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const std::string unknown = e.get_exit_code() == 0 ? "" : run_options::unknown_option(app, argc, argv);
        if (unknown.empty()) return app.exit(e);
        std::cerr << "labelmex: unknown option " << unknown << " (labelmex --help, or labelmex COMMAND --help)\n";
        return 2;
    }
    if (app.get_subcommands().empty()) {
        std::cerr << app.help();
        return 2;
    }
    plugin_runner plugins(plugin_dir, plugin_dir_option->count() > 0);
    try {
        if (*fm) return run_fragment_merge(plugins, merge, merge_settings, merge_run);
        if (*mf) return run_marker_flood(plugins, flood, flood_settings, flood_run);
        return run_demo(plugins, demo_dir);
    } catch (const std::exception& e) {
        std::cerr << "labelmex: " << e.what() << "\n";
        return 1;
    }
}
