#include "fragment_merge_command.h"

#include "batch_plan.h"
#include "command_line_slips.h"
#include "file_options.h"
#include "fragment_merge_job.h"
#include "run_options.h"

namespace labelmex::commands {

fragment_merge_command::fragment_merge_command(CLI::App& app)
    : command_(app.add_subcommand("fragment-merge", "repair labels split into several 4-connected pieces"))
{
    command_->footer(
        "The largest piece of a split label keeps the label; each smaller piece goes to the\n"
        "neighbouring label it touches most, or to 0 (pixels on the image's outer edge count no\n"
        "contacts). Output: the repaired labels, in a TIFF or PNG as uint16 when every label fits\n"
        "(else int32), in a .mat file as int32 (variable image_out, or FILE.mat:NAME, which keeps\n"
        "the file's other variables).\n\n"
        "A TIFF output keeps what the input says of its pixels: the resolution tags, ImageJ's\n"
        "description (unit, spacing, frame interval, and the shape of a stack: with --each-page a Z or\n"
        "T stack stays one), OME-XML (with the output's pixel type). A PNG output gets the pixel size\n"
        "when it is a length; a .mat file gets none.\n\n"
        "Several images, or a folder as -o (one that exists, or a name ending in /, which is made),\n"
        "make a batch: one output per input in that folder, named after the input, of the type\n"
        "--format gives; a file that fails is reported and the rest go on.\n"
        "-j files run at once, each in a worker process; Ctrl-C removes what is not finished, and\n"
        "--skip-existing resumes. Each file gets a line of figures (--json: a record).\n\n"
        "Exit status: 0 when every file worked, 1 when any failed, 2 for a usage error (nothing done).\n\n"
        "Examples:\n  labelmex fragment-merge cells.tif -o repaired.tif --preview check.png\n"
        "  labelmex fragment-merge plate/*.png -o repaired/ --format mat\n"
        "  labelmex fragment-merge plate/*.tif -o repaired/ -j 8 --json records.jsonl --skip-existing");
    command_->add_option("images", images_, "label images (TIFF, PNG, FILE.mat:NAME)")->required();
    command_->add_option("-o,--output", output_, "output file (.tif, .png, .mat), or folder for a batch")->required();
    command_->add_option("--preview", preview_,
                         "picture (PNG) of before and after (page 1): pieces merged into a neighbour outlined in "
                         "white, pieces cleared to 0 in red; for a batch, or ending in /, a folder");
    run_options::add_format(command_, format_);
    add_file_options(command_, settings_, false);
    run_options::add(command_, run_, true);
}

int fragment_merge_command::run(jobs::plugin_runner& plugins) const
{
    std::vector<runs::batch_run::item> items;
    for (const std::string& image : images_) items.push_back({{{"input", files::parse_location(image)}}, {}});
    const files::file_location output = files::parse_location(output_);
    const bool batch = runs::batch_plan::is_batch(items.size(), output);
    runs::batch_plan::make_folders(command_line_slips::before_work([&] {
        return runs::batch_plan::plan(
            items, {{"labels", output, format_}, {"preview", files::parse_location(preview_), "png"}}, batch,
            files::parse_location(run_options::records_file(run_)));
    }));
    jobs::job_settings job = settings_;
    job.quiet = run_.quiet;
    return runs::batch_run::run("fragment-merge", "repaired", items, batch, run_, [&](std::size_t k) {
        const runs::batch_run::item& it = items[k];
        return jobs::fragment_merge_file(plugins, it.inputs.front().second, runs::batch_plan::output_of(it, "labels"),
                                         runs::batch_plan::output_of(it, "preview"), job);
    });
}

}  // namespace labelmex::commands
