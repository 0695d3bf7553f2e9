#include "fragment_merge_command.h"

#include <stdexcept>
#include <utility>

#include "command_line_slips.h"
#include "file_options.h"
#include "fragment_merge_job.h"
#include "image_files.h"
#include "output_plan.h"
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
    command_->add_option("--format", format_, "output type in a batch")
        ->check(command_line_slips::one_of({"tif", "png", "mat"}))
        ->capture_default_str();
    add_file_options(command_, settings_, false);
    run_options::add(command_, run_, true);
}

namespace {

// Where each image's result and preview go: FOLDER/STEM.FORMAT in a batch,
// the locations given otherwise; previews go into a folder when one is
// named (in a batch of several, by any name that can be one). Refuses every
// plan that would lose or hide data before any file is touched.
struct plan {
    std::vector<files::file_location> outputs;
    std::vector<files::file_location> previews;  // none when no preview is drawn
    std::vector<std::pair<std::string, std::string>> folders;  // to make: path, and what for
};

plan make_plan(const std::vector<files::file_location>& images, const files::file_location& output,
               const files::file_location& preview, const std::string& format, const files::file_location& records,
               bool batch)
{
    plan p;
    if (batch) {
        p.outputs = runs::batch_outputs(images, output, format);
        p.folders.emplace_back(output.written, "output");
    } else {
        files::format_of(output);  // a bad extension is reported before any work
        p.outputs = {output};
    }
    const bool preview_folder = preview.is_folder() || (images.size() > 1 && preview.names_folder());
    if (!preview.empty()) {
        p.previews = preview_folder ? runs::batch_outputs(images, preview, "png") : std::vector{preview};
        if (preview_folder) p.folders.emplace_back(preview.written, "picture");
    }
    std::vector<files::file_location> all = p.outputs;
    all.insert(all.end(), p.previews.begin(), p.previews.end());
    all.push_back(records);
    runs::check_distinct(images, all);
    if (!preview.empty() && !preview_folder) runs::check_preview_name(preview);
    return p;
}

}  // namespace

int fragment_merge_command::run(jobs::plugin_runner& plugins) const
{
    std::vector<files::file_location> images;
    for (const std::string& image : images_) images.push_back(files::parse_location(image));
    const files::file_location output = files::parse_location(output_);
    const files::file_location preview = files::parse_location(preview_);
    const files::file_location records = files::parse_location(run_options::records_file(run_));

    // "-o repaired/" makes a batch of one input: the folder is made.
    const bool batch = images.size() > 1 || output.is_folder();
    const plan p = command_line_slips::before_work([&] {
        runs::check_batch_output(images.size(), output);
        if (images.size() > 1) runs::check_batch_previews(preview);
        for (const files::file_location& image : images) files::check_variable_name(image, false);
        files::check_variable_name(output, true);
        return make_plan(images, output, preview, format_, records, batch);
    });
    for (const auto& [folder, what] : p.folders) {
        if (!runs::make_folder(folder)) throw std::runtime_error(folder + ": cannot make the " + what + " folder");
    }
    std::vector<runs::batch_run::item> items;
    for (std::size_t k = 0; k < images.size(); ++k) {
        runs::batch_run::item it{{{"input", images[k]}}, {{"labels", p.outputs[k]}}};
        if (!p.previews.empty()) it.outputs.push_back({"preview", p.previews[k]});
        items.push_back(std::move(it));
    }
    jobs::job_settings job = settings_;
    job.quiet = run_.quiet;
    const files::file_location none;
    return runs::batch_run::run("fragment-merge", "repaired", items, batch, run_, [&](std::size_t k) {
        return jobs::fragment_merge_file(plugins, images[k], p.outputs[k], p.previews.empty() ? none : p.previews[k],
                                         job);
    });
}

}  // namespace labelmex::commands
