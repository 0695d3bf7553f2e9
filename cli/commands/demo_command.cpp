/*
 * Gives a self-contained tour of both jobs: it draws a sample, writes it to a folder, runs the
 * repair twice and the flood once on the written files, and prints what each file is. The
 * constructor binds the folder argument to dir_ and run() reads it, so the parse must come between
 * the two. The jobs take file locations, not arrays, so the inputs must be on disk before the
 * first job starts.
 */
#include "demo_command.h"

#include <iostream>

#include "demo_sample.h"
#include "fragment_merge_job.h"
#include "image_files.h"
#include "marker_flood_job.h"
#include "output_plan.h"

namespace labelmex::commands {
namespace {

// A linear search in which the first match wins. A key the job did not report reads as 0, so the
// keys used in run() must be spelled as the job spells them.
long long figure(const jobs::findings& found, const std::string& key)
{
    for (const jobs::figure& f : found.figures) {
        if (key == f.key) return f.value;
    }
    return 0;
}

}  // namespace

demo_command::demo_command(CLI::App& app)
    : command_(app.add_subcommand("demo", "run both commands on a synthetic sample and picture the results"))
{
    command_->footer(
        "Writes a synthetic cell-like sample (a few hundred labels, some split; markers at the cell\n"
        "centres; the foreground as mask), runs both commands on it and writes the results and the\n"
        "pictures.\n\n"
        "Example:\n  labelmex demo /tmp/labelmex-demo");
    // The default initializer of dir_ has already run here, so the default captured for --help is
    // labelmex-demo.
    command_->add_option("dir", dir_, "where to write the sample")->capture_default_str();
}

int demo_command::run(jobs::plugin_runner& plugins) const
{
    const std::string& dir = dir_;
    // Comes first because each write below goes into this folder; on failure nothing has been
    // drawn or run yet.
    if (!runs::make_folder(dir)) {
        std::cerr << "labelmex: " << dir << ": cannot make the folder\n";
        return 1;
    }
    const pictures::demo_sample::sample s = pictures::demo_sample::make(2026);
    const auto at = [&](const char* name) { return files::parse_location(files::path_in(dir, name)); };
    files::write_array(at("labels.tif"), s.labels.get(), "labels");
    files::write_array(at("markers.tif"), s.markers.get(), "markers");
    files::write_array(at("mask.png"), s.mask.get(), "mask");

    const jobs::job_settings settings;
    // The sentence below gives the figures the command reports on the
    // same file, not what the drawing of the sample meant to make.
    const jobs::findings repair =
        jobs::fragment_merge_file(plugins, at("labels.tif"), at("repaired.tif"), at("fragment_merge.png"), settings);
    // A copy, so that only the second repair keeps cleared pieces; the flood below still gets the
    // plain settings.
    jobs::job_settings keeping = settings;
    // A threshold of 1 pixel, the same value that --keep-cleared written alone gives.
    keeping.keep_cleared = 1;
    jobs::fragment_merge_file(plugins, at("labels.tif"), at("repaired_keep_cleared.tif"),
                              at("fragment_merge_keep_cleared.png"), keeping);
    // The locations go by position: markers, mask, labels, distances, picture. They share one
    // type, so two swapped entries would still compile.
    jobs::marker_flood_files(
        plugins, {at("markers.tif"), at("mask.png"), at("grown.tif"), at("distance.tif"), at("marker_flood.png")},
        settings);

    std::cout << "A sample of " << figure(repair, "labels") << " cells, " << figure(repair, "split_labels")
              << " of them split, in " << files::path_in(dir, "") << ":\n"
              << "  labels.tif, markers.tif, mask.png   the inputs\n"
              << "  repaired.tif                       labelmex fragment-merge labels.tif\n"
              << "  repaired_keep_cleared.tif          the same with --keep-cleared: pieces cut off, not cleared\n"
              << "  grown.tif, distance.tif            labelmex marker-flood markers.tif mask.png\n"
              << "  fragment_merge.png                 before and after: merged pieces outlined in white, cleared in red\n"
              << "  fragment_merge_keep_cleared.png    the same with --keep-cleared\n"
              << "  marker_flood.png                   grown labels and distances\n";
    return 0;
}

}  // namespace labelmex::commands
