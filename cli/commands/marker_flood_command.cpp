#include "marker_flood_command.h"

#include "command_line_slips.h"
#include "file_options.h"
#include "image_files.h"
#include "output_plan.h"
#include "run_options.h"

namespace labelmex::commands {

marker_flood_command::marker_flood_command(CLI::App& app)
    : command_(app.add_subcommand("marker-flood", "grow marker labels through a mask"))
{
    command_->footer(
        "Labels grow one 4-connected step per pass, all at once; every mask pixel a marker reaches\n"
        "takes the label of a nearest marker. Output: the labels (uint16 when they fit, else int32;\n"
        "int32 in .mat, variable label_matrix); with --distance, each pixel's step distance (0 at\n"
        "markers, +Inf for mask pixels no marker reaches, NaN outside the mask) as single when exact,\n"
        "else double (double in .mat, variable distance_matrix). --preview asks for the distances too.\n\n"
        "The mask: non-zero means true, from any file (with --as-host a .mat mask goes to the plug-in\n"
        "as it is, which takes only logical masks). Markers that are a mask (a logical .mat variable,\n"
        "a 1-bit TIFF or PNG) are refused: give the markers first.\n\n"
        "Example:\n  labelmex marker-flood seeds.tif foreground.png -o cells.tif --distance steps.tif");
    command_->add_option("markers", files_.markers, "marker image (TIFF, PNG, FILE.mat:NAME)")->required();
    command_->add_option("mask", files_.mask, "mask image of the same size")->required();
    command_->add_option("-o,--output", files_.output, "grown labels (.tif, .png, .mat)")->required();
    command_->add_option("--distance", files_.distance, "step distances (.tif or .mat)");
    command_->add_option("--preview", files_.picture, "picture (PNG) of the labels and distances (page 1)");
    add_file_options(command_, settings_, true);
    run_options::add(command_, run_, false);
}

int marker_flood_command::run(jobs::plugin_runner& plugins) const
{
    const jobs::flood_files f{files::parse_location(files_.markers), files::parse_location(files_.mask),
                              files::parse_location(files_.output), files::parse_location(files_.distance),
                              files::parse_location(files_.picture)};
    const files::file_location records = files::parse_location(run_options::records_file(run_));
    command_line_slips::before_work([&] {
        for (const files::file_location& input : {f.markers, f.mask}) files::check_variable_name(input, false);
        for (const files::file_location& output : {f.output, f.distance}) files::check_variable_name(output, true);
        files::format_of(f.output);
        if (!f.distance.empty() && files::format_of(f.distance) == files::format::png) {
            throw files::file_error(f.distance.written + ": distances need a TIFF (.tif) or a .mat file");
        }
        runs::check_distinct({f.markers, f.mask}, {f.output, f.distance, f.picture, records});
        if (!f.picture.empty()) runs::check_preview_name(f.picture);
    });
    runs::batch_run::item it{{{"markers", f.markers}, {"mask", f.mask}}, {{"labels", f.output}}};
    if (!f.distance.empty()) it.outputs.push_back({"distance", f.distance});
    if (!f.picture.empty()) it.outputs.push_back({"preview", f.picture});
    return runs::batch_run::run("marker-flood", "grown", {it}, false, run_,
                                [&](std::size_t) { return jobs::marker_flood_files(plugins, f, settings_); });
}

}  // namespace labelmex::commands
