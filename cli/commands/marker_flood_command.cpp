/*
 * Pairs each markers image with a mask, plans the outputs of the pairs, makes the folders and runs
 * one flood per pair. Pairs come from two places: without --masks the two images given are the
 * pair, and with it the masks are looked up in a folder. The parse callback and pairs() depend on
 * each other, since the callback enforces the count of two that pairs() then indexes without
 * checking. Pairing and planning share one before_work step, so a failure in either is a usage
 * error raised before any folder exists.
 */
#include "marker_flood_command.h"

#include <iostream>

#include "batch_plan.h"
#include "command_line_slips.h"
#include "file_options.h"
#include "mask_pairs.h"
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
        "Labels and distances keep the markers' resolution tags and ImageJ or OME-XML description as\n"
        "fragment-merge keeps an image's (the mask's, when the markers carry none); the distances\n"
        "without ImageJ's display range and value calibration, which were the markers'.\n\n"
        "With --masks DIR, every image given is a markers image, and its mask is the file of the same\n"
        "name in DIR (a.tif goes with DIR/a.png, say; .tif, .tiff, .png or .mat, in any case); markers\n"
        "without a mask, or with two, are refused before any work, and masks that no markers image\n"
        "takes are left out, with a note. Several markers images, or a folder as -o, make a batch, as\n"
        "in fragment-merge: one output per markers image in that folder, named after it, of the type\n"
        "--format gives (distances: TIFF, or .mat for --format mat), --distance and --preview folders\n"
        "too; -j pairs at once, each in a worker process; --skip-existing resumes.\n\n"
        "Examples:\n  labelmex marker-flood seeds.tif foreground.png -o cells.tif --distance steps.tif\n"
        "  labelmex marker-flood markers/*.tif --masks masks/ -o grown/ --distance steps/ -j 8 --json grown.jsonl");
    // One list serves both forms of the command, and what its entries mean depends on --masks,
    // which may come later on the line. The count can therefore be judged only once the parse is
    // complete.
    command_
        ->add_option("images", files_.images,
                     "marker image and its mask of the same size (TIFF, PNG, FILE.mat:NAME); with --masks, "
                     "marker images alone")
        ->required();
    command_->add_option("--masks", files_.masks, "folder of the masks, each named as its marker image")
        ->type_name("DIR");
    command_->add_option("-o,--output", files_.output, "grown labels (.tif, .png, .mat), or folder for a batch")
        ->required();
    command_->add_option("--distance", files_.distance, "step distances (.tif or .mat); for a batch, a folder");
    command_->add_option("--preview", files_.picture,
                         "picture (PNG) of the labels and distances (page 1); for a batch, a folder");
    run_options::add_format(command_, files_.format);
    // True adds --distance-type, since this command can write distances.
    add_file_options(command_, settings_, true);
    run_options::add(command_, run_, true);
    // Without --masks the images are one pair; said while parsing, as a
    // slip on the command line.
    command_->parse_complete_callback([this] {
        const std::size_t n = files_.images.size();
        // With --masks any number of images passes; without it only exactly two do.
        if (!files_.masks.empty() || n == 2) return;
        if (n == 1) {
            // Thrown as a CLI11 parse error so that it is answered like CLI11's own. The wording
            // code looks up the text before the first colon as an option name; "marker-flood"
            // names no option, so this message is printed as written, with the --help pointer
            // added.
            throw CLI::ArgumentMismatch("marker-flood: " + files_.images.front() +
                                        " has no mask: give MARKERS MASK, or markers images with --masks DIR");
        }
        // Five images without --masks, for example, are reported as "marker-flood: 5 images
        // without --masks".
        throw CLI::ArgumentMismatch("marker-flood: " + std::to_string(n) +
                                    " images without --masks: a batch takes markers images and the folder of their "
                                    "masks (MARKERS... --masks DIR -o OUT/)");
    });
}

namespace {

// The pairs to grow, as items to plan: markers, then mask. `unused` gets
// the masks of the folder that no markers image takes.
std::vector<runs::batch_run::item> pairs(const std::vector<std::string>& images, const std::string& masks,
                                         std::vector<std::string>& unused)
{
    std::vector<runs::batch_run::item> items;
    if (masks.empty()) {
        // Indexing images[1] is sound only because the parse callback let exactly two images
        // through when --masks is empty. unused is not touched on this path, so the caller's list
        // stays empty and no note is printed.
        items.push_back(
            {{{"markers", files::parse_location(images[0])}, {"mask", files::parse_location(images[1])}}, {}});
        return items;
    }
    std::vector<files::file_location> markers;
    markers.reserve(images.size());
    for (const std::string& image : images) markers.push_back(files::parse_location(image));
    // The whole list is matched in one call, because which masks are left over can be known only
    // against all the markers.
    runs::mask_pairs::pairing found = runs::mask_pairs::pair(markers, files::parse_location(masks));
    for (std::size_t k = 0; k < markers.size(); ++k) {
        // found.masks runs parallel to markers, so entry k is the mask of markers[k]. Markers must
        // stay first and the mask second, since the flood callback reads them by position and not
        // by name.
        items.push_back({{{"markers", markers[k]}, {"mask", found.masks[k]}}, {}});
    }
    unused = std::move(found.unused);
    return items;
}

// A part of a plate is a fair run, a mistyped glob is not: one line says
// which masks are left out, the first few by name.
void note_unused(const std::vector<std::string>& unused, const std::string& folder)
{
    std::string some;
    // Names at most three masks: five unused ones read "a, b, c, ...", while exactly three are
    // listed without the dots.
    for (std::size_t k = 0; k < unused.size() && k < 3; ++k) some += (k == 0 ? "" : ", ") + unused[k];
    if (unused.size() > 3) some += ", ...";
    std::cerr << "labelmex: note: " << unused.size() << (unused.size() == 1 ? " mask" : " masks") << " in " << folder
              << " without a markers image, left out: " << some << "\n";
}

}  // namespace

int marker_flood_command::run(jobs::plugin_runner& plugins) const
{
    std::vector<std::string> unused;
    const files::file_location output = files::parse_location(files_.output);
    // Only mat carries over from --format: with --format png the labels are PNG files and the
    // distances still TIFF.
    const std::string distance_type = files_.format == "mat" ? "mat" : "tif";  // distances need a float type
    // Declared outside the lambda because it fills them while the runner needs them afterwards.
    std::vector<runs::batch_run::item> items;
    bool batch = false;
    runs::batch_plan::make_folders(command_line_slips::before_work([&] {
        items = pairs(files_.images, files_.masks, unused);
        // Must follow pairs(), as the batch test counts pairs and not images: two images without
        // --masks are one item.
        batch = runs::batch_plan::is_batch(items.size(), output);
        // The names given here are the keys that output_of() looks up in the callback below, so
        // the two must change together.
        return runs::batch_plan::plan(items,
                                      {{"labels", output, files_.format},
                                       {"distance", files::parse_location(files_.distance), distance_type},
                                       {"preview", files::parse_location(files_.picture), "png"}},
                                      batch, files::parse_location(run_options::records_file(run_)));
    }));
    // Comes after the plan has been accepted, so a refused command line prints its error without
    // this note in front.
    if (!unused.empty() && !run_.quiet) note_unused(unused, files_.masks);
    return runs::batch_run::run("marker-flood", "grown", items, batch, run_, [&](std::size_t k) {
        const runs::batch_run::item& it = items[k];
        // Filled by position: markers, mask, labels, distances, picture. The order matches the
        // list the demo command passes, and the compiler would not notice two of them swapped.
        const jobs::flood_files f{it.inputs[0].second, it.inputs[1].second, runs::batch_plan::output_of(it, "labels"),
                                  runs::batch_plan::output_of(it, "distance"),
                                  runs::batch_plan::output_of(it, "preview")};
        return jobs::marker_flood_files(plugins, f, settings_);
    });
}

}  // namespace labelmex::commands
