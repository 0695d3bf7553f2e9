#include "fragment_merge_command.h"

#include <iostream>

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
        "Several images, or a folder as -o, make a batch: one output per input in that folder, named\n"
        "after the input, of the type --format gives; a file that fails is reported and the rest go on.\n"
        "-j files run at once, each in a worker process; Ctrl-C removes what is not finished, and\n"
        "--skip-existing resumes. Each file gets a line of figures (--json: a record).\n\n"
        "Examples:\n  labelmex fragment-merge cells.tif -o repaired.tif --preview check.png\n"
        "  labelmex fragment-merge plate/*.png -o repaired/ --format mat\n"
        "  labelmex fragment-merge plate/*.tif -o repaired/ -j 8 --json records.jsonl --skip-existing");
    command_->add_option("images", images_, "label images (TIFF, PNG, FILE.mat:NAME)")->required();
    command_->add_option("-o,--output", output_, "output file (.tif, .png, .mat), or folder for a batch")->required();
    command_->add_option("--preview", preview_, "picture (PNG) of before and after (page 1); for a batch, a folder");
    command_->add_option("--format", format_, "output type in a batch")
        ->check(CLI::IsMember({"tif", "png", "mat"}))
        ->capture_default_str();
    add_file_options(command_, settings_, false);
    run_options::add(command_, run_, true);
}

int fragment_merge_command::run(jobs::plugin_runner& plugins) const
{
    run_options::check_batch_output(images_.size(), output_);
    for (const std::string& image : images_) files::check_variable_name(image, false);
    files::check_variable_name(output_, true);
    const bool batch = images_.size() > 1 || runs::is_folder(output_);
    std::vector<std::string> outputs, pictures;
    if (batch) {
        outputs = runs::batch_outputs(images_, output_, format_);
        if (!preview_.empty()) pictures = runs::batch_outputs(images_, preview_, "png");
        std::vector<std::string> all = outputs;
        all.insert(all.end(), pictures.begin(), pictures.end());
        all.push_back(run_options::records_file(run_));
        runs::check_distinct(images_, all);
        if (!runs::make_folder(output_)) {
            std::cerr << "labelmex: " << output_ << ": cannot make the output folder\n";
            return 1;
        }
        if (!preview_.empty() && !runs::make_folder(preview_)) {
            std::cerr << "labelmex: " << preview_ << ": cannot make the picture folder\n";
            return 1;
        }
    } else {
        files::format_of(output_);  // a bad extension is reported before any work
        runs::check_distinct(images_, {output_, preview_, run_options::records_file(run_)});
        if (!preview_.empty()) runs::check_preview_name(preview_);
        outputs = {output_};
        pictures = {preview_};
    }
    if (pictures.empty()) pictures.assign(images_.size(), "");
    std::vector<runs::batch_run::item> items;
    for (std::size_t k = 0; k < images_.size(); ++k) {
        runs::batch_run::item it{{{"input", images_[k]}}, {{"labels", outputs[k]}}};
        if (!pictures[k].empty()) it.outputs.push_back({"preview", pictures[k]});
        items.push_back(std::move(it));
    }
    jobs::job_settings job = settings_;
    job.quiet = run_.quiet;
    return runs::batch_run::run("fragment-merge", "repaired", items, batch, run_, [&](std::size_t k) {
        return jobs::fragment_merge_file(plugins, images_[k], outputs[k], pictures[k], job);
    });
}

}  // namespace labelmex::commands
