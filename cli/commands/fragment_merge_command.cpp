/*
 * Turns the parsed options into work items, plans their outputs before any repair starts, then
 * gives the items to the batch runner with a callback that repairs one of them. The constructor
 * binds options to members, the parse fills them, and run() only reads them, working on its own
 * copy of the job settings. A single image and a batch take the same path; the batch flag tells
 * the plan and the runner which it is.
 */
#include "fragment_merge_command.h"

#include <climits>
#include <cstdlib>

#include "batch_plan.h"
#include "command_line_slips.h"
#include "file_options.h"
#include "fragment_merge_job.h"
#include "run_options.h"

namespace labelmex::commands {
namespace {

// The MIN_PIXELS of --keep-cleared: a whole number from 1 to the largest
// int32, or 0 when `text` is none.
int32_t min_pixels(const std::string& text)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // The parse must use up the whole text: "20" gives 20, "20px" stops at the p and gives 0, and
    // "0" or "-3" fail n >= 1. Since 1 is the smallest valid size, 0 is free to mean invalid.
    return !text.empty() && *end == '\0' && n >= 1 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
}

}  // namespace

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
        "The command's own work after the repair, which the plug-in does as ever:\n"
        "--changes FILE.csv lists every piece the repair rewrote, one row each (image, page, label,\n"
        "piece_pixels, row, column of its first pixel in column order, 1-based; fate merged, cleared\n"
        "or kept-as-new; new_label; contacts, the pixel sides shared with new_label that decided it),\n"
        "for a whole batch in input order; with --json the records carry the same rows.\n"
        "--keep-cleared [MIN_PIXELS] gives each cleared piece of MIN_PIXELS pixels or more (default 1)\n"
        "a label of its own, above the file's largest, numbered in column order of the pieces' first\n"
        "pixels (page by page): for tiled segmentations, whose nuclei cut at a tile border keep one\n"
        "half that touches no other label. Specks of noise smaller than MIN_PIXELS stay cleared.\n\n"
        "Exit status: 0 when every file worked, 1 when any failed, 2 for a usage error (nothing done).\n\n"
        "Examples:\n  labelmex fragment-merge cells.tif -o repaired.tif --preview check.png\n"
        "  labelmex fragment-merge plate/*.png -o repaired/ --format mat\n"
        "  labelmex fragment-merge plate/*.tif -o repaired/ -j 8 --json records.jsonl --skip-existing\n"
        "  labelmex fragment-merge tiles/*.tif -o repaired/ --keep-cleared 20 --changes changes.csv");
    command_->add_option("images", images_, "label images (TIFF, PNG, FILE.mat:NAME)")->required();
    command_->add_option("-o,--output", output_, "output file (.tif, .png, .mat), or folder for a batch")->required();
    command_->add_option("--preview", preview_,
                         "picture (PNG) of before and after (page 1): pieces merged into a neighbour outlined in "
                         "white, pieces cleared to 0 in red; for a batch, or ending in /, a folder");
    // format_ sets the type of the label outputs alone; previews are planned as png whatever it
    // says.
    run_options::add_format(command_, format_);
    // Fills run_, not settings_; run() tells the job to collect changes by whether this path is
    // empty.
    command_->add_option("--changes", run_.changes, "one CSV row per piece the repair rewrote (a batch: one table)")
        ->type_name("FILE.csv");
    // The value is optional, so a word right after the option is taken as MIN_PIXELS. In
    // "--keep-cleared cells.tif -o out.tif" the image name lands here and is refused, which is why
    // the message suggests writing 1 before the images.
    command_
        ->add_option("--keep-cleared", keep_cleared_,
                     "cleared pieces of MIN_PIXELS pixels or more (alone: every one) get labels of their own")
        ->type_name("[MIN_PIXELS]")
        ->expected(0, 1)
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // Empty text is the option given alone and must pass. Any other text that passes
                // gives min_pixels() above 0, and run() relies on that when it converts the text
                // again.
                if (value.empty() || min_pixels(value) > 0) return "";
                return "MIN_PIXELS is a whole number of 1 or more, not \"" + value +
                       "\" (before the images, write --keep-cleared 1)";
            },
            "", "MIN_PIXELS"));
    add_file_options(command_, settings_, false);
    run_options::add(command_, run_, true);
}

int fragment_merge_command::run(jobs::plugin_runner& plugins) const
{
    std::vector<runs::batch_run::item> items;
    // The second member, the outputs, starts empty; the plan below fills it, and the callback
    // reads it back through output_of().
    for (const std::string& image : images_) items.push_back({{{"input", files::parse_location(image)}}, {}});
    const files::file_location output = files::parse_location(output_);
    const bool batch = runs::batch_plan::is_batch(items.size(), output);
    // The plan runs first and make_folders gets its result, so a refused plan throws before any
    // folder is made. Only the planning sits inside before_work: a failure to make a folder is not
    // turned into a usage_error.
    runs::batch_plan::make_folders(command_line_slips::before_work([&] {
        return runs::batch_plan::plan(
            items, {{"labels", output, format_}, {"preview", files::parse_location(preview_), "png"}}, batch,
            files::parse_location(run_options::records_file(run_)), files::parse_location(run_.changes));
    }));
    // run() is const and settings_ holds only what the file options set, so the switches kept in
    // run_ are added to a copy.
    jobs::job_settings job = settings_;
    job.quiet = run_.quiet;
    job.changes = !run_.changes.empty();
    // The count is needed because keep_cleared_ is empty both when the option is absent and when
    // it stands alone. Absent leaves the job's default, alone gives 1, and "20" gives 20.
    if (command_->count("--keep-cleared") > 0) job.keep_cleared = keep_cleared_.empty() ? 1 : min_pixels(keep_cleared_);
    // The callback gets an index into items and holds items, job and plugins by reference, so
    // items must not be reordered or resized while the runner works.
    return runs::batch_run::run("fragment-merge", "repaired", items, batch, run_, [&](std::size_t k) {
        const runs::batch_run::item& it = items[k];
        return jobs::fragment_merge_file(plugins, it.inputs.front().second, runs::batch_plan::output_of(it, "labels"),
                                         runs::batch_plan::output_of(it, "preview"), job);
    });
}

}  // namespace labelmex::commands
