// labelmex: the two plug-ins on image files, through the embedded host.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "demo_sample.h"
#include "embedded_host.h"
#include "image_files.h"
#include "install_lookup.h"
#include "interrupt.h"
#include "preview.h"
#include "run_options.h"
#include "run_report.h"

namespace {

using embedded_host::array_ptr;

// A plug-in's error, already worded for the user.
class plugin_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class plugins {
public:
    plugins(std::string dir, bool given) : dir_(std::move(dir)), given_(given) {}

    // Calls NAME's mexFunction; returns its results or throws plugin_error
    // with the plug-in's message.
    std::vector<array_ptr> call(const std::string& name, int nlhs, const std::vector<const mxArray*>& args)
    {
        std::unique_ptr<embedded_host::plugin>& p = name == "marker_flood_mex" ? marker_flood_ : fragment_merge_;
        if (!p) {
            try {
                p = std::make_unique<embedded_host::plugin>(dir_ + "/" + name + ".so");
            } catch (const std::runtime_error& e) {
                throw std::runtime_error(install_lookup::loading_failure(e.what(), dir_, given_));
            }
        }
        embedded_host::call_outcome outcome = p->call(nlhs, args);
        if (outcome.failed) {
            std::string message = outcome.message;
            if (!message.empty() && message.back() == '\n') message.pop_back();
            throw plugin_error(name + ": " + message);
        }
        return std::move(outcome.results);
    }

private:
    std::string dir_;
    bool given_;
    std::unique_ptr<embedded_host::plugin> marker_flood_;
    std::unique_ptr<embedded_host::plugin> fragment_merge_;
};

bool is_folder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string stem(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t colon = name.rfind(".mat:");
    if (colon != std::string::npos) name = name.substr(0, colon) + "_" + name.substr(colon + 5);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A mask from an image file: non-zero is true. A .mat variable is passed as
// it is, so that a non-logical one is refused as the plug-in refuses it.
array_ptr mask_from(const std::string& location)
{
    array_ptr a = image_files::read_array(location);
    if (image_files::format_of(location) == image_files::format::mat) return a;
    array_ptr mask = embedded_host::create_array(mxLOGICAL_CLASS, mxGetM(a.get()), mxGetN(a.get()));
    const std::size_t count = mxGetM(a.get()) * mxGetN(a.get());
    const auto* bytes = static_cast<const unsigned char*>(mxGetData(a.get()));
    const std::size_t size = embedded_host::element_size(mxGetClassID(a.get()));
    for (std::size_t i = 0; i < count; ++i) {
        bool any = false;
        for (std::size_t b = 0; b < size; ++b) any |= bytes[i * size + b] != 0;
        mxGetLogicals(mask.get())[i] = any;
    }
    return mask;
}

struct merge_options {
    std::vector<std::string> images;
    std::string output;
    std::string preview;
    std::string format = "tif";
};

// Repairs one image; `picture` empty means no picture.
std::vector<run_report::figure> merge_one(plugins& host, const std::string& input, const std::string& output,
                                          const std::string& picture)
{
    array_ptr image = image_files::read_array(input);
    std::vector<array_ptr> out = host.call("fragment_merge_mex", 1, {image.get()});
    image_files::write_array(output, out[0].get(), "image_out");
    if (!picture.empty()) preview::write_png(picture, preview::fragment_merge_picture(image.get(), out[0].get()));
    return run_report::fragment_merge_figures(image.get(), out[0].get());
}

int run_fragment_merge(plugins& host, const merge_options& o, const batch_run::settings& run)
{
    run_options::check_batch_output(o.images.size(), o.output);
    const bool batch = o.images.size() > 1 || is_folder(o.output);
    if (batch) {
        if (!is_folder(o.output) && mkdir(o.output.c_str(), 0755) != 0) {
            std::cerr << "labelmex: " << o.output << ": cannot make the output folder\n";
            return 1;
        }
        if (!o.preview.empty() && !is_folder(o.preview) && mkdir(o.preview.c_str(), 0755) != 0) {
            std::cerr << "labelmex: " << o.preview << ": cannot make the picture folder\n";
            return 1;
        }
    } else {
        image_files::format_of(o.output);  // a bad extension is reported before any work
    }
    std::vector<batch_run::item> items;
    for (const std::string& input : o.images) {
        batch_run::item it;
        it.inputs = {{"input", input}};
        it.outputs = {{"labels", batch ? o.output + "/" + stem(input) + "." + o.format : o.output}};
        if (!o.preview.empty()) it.outputs.push_back({"preview", batch ? o.preview + "/" + stem(input) + ".png" : o.preview});
        items.push_back(std::move(it));
    }
    return batch_run::run("fragment-merge", "repaired", items, batch, run, [&](std::size_t k) {
        const batch_run::item& it = items[k];
        return merge_one(host, it.inputs[0].second, it.outputs[0].second, it.outputs.size() > 1 ? it.outputs[1].second : "");
    });
}

struct flood_options {
    std::string markers;
    std::string mask;
    std::string output;
    std::string distance;
    std::string preview;
};

std::vector<run_report::figure> flood_one(plugins& host, const flood_options& o)
{
    image_files::format_of(o.output);
    if (!o.distance.empty() && image_files::format_of(o.distance) == image_files::format::png) {
        throw image_files::file_error(o.distance + ": distances need a TIFF (.tif) or a .mat file");
    }
    array_ptr markers = image_files::read_array(o.markers);
    array_ptr mask = mask_from(o.mask);
    // The distances are always asked for: the report gives the largest.
    std::vector<array_ptr> out = host.call("marker_flood_mex", 2, {markers.get(), mask.get()});
    image_files::write_array(o.output, out[0].get(), "label_matrix");
    if (!o.distance.empty()) image_files::write_array(o.distance, out[1].get(), "distance_matrix");
    if (!o.preview.empty()) preview::write_png(o.preview, preview::marker_flood_picture(out[0].get(), out[1].get()));
    return run_report::marker_flood_figures(markers.get(), mask.get(), out[0].get(), out[1].get());
}

int run_marker_flood(plugins& host, const flood_options& o, const batch_run::settings& run)
{
    batch_run::item it;
    it.inputs = {{"markers", o.markers}, {"mask", o.mask}};
    it.outputs = {{"labels", o.output}};
    if (!o.distance.empty()) it.outputs.push_back({"distance", o.distance});
    if (!o.preview.empty()) it.outputs.push_back({"preview", o.preview});
    return batch_run::run("marker-flood", "grown", {it}, false, run, [&](std::size_t) { return flood_one(host, o); });
}

int run_demo(plugins& host, const std::string& dir)
{
    if (!is_folder(dir) && mkdir(dir.c_str(), 0755) != 0) {
        std::cerr << "labelmex: " << dir << ": cannot make the folder\n";
        return 1;
    }
    const demo_sample::sample s = demo_sample::make(2026);
    image_files::write_array(dir + "/labels.tif", s.labels.get(), "labels");
    image_files::write_array(dir + "/markers.tif", s.markers.get(), "markers");
    image_files::write_array(dir + "/mask.png", s.mask.get(), "mask");

    merge_one(host, dir + "/labels.tif", dir + "/repaired.tif", dir + "/fragment_merge.png");
    flood_options flood;
    flood.markers = dir + "/markers.tif";
    flood.mask = dir + "/mask.png";
    flood.output = dir + "/grown.tif";
    flood.distance = dir + "/distance.tif";
    flood.preview = dir + "/marker_flood.png";
    flood_one(host, flood);

    std::cout << "A sample of " << s.cells << " cells, " << s.split << " of them split, in " << dir << "/:\n"
              << "  labels.tif, markers.tif, mask.png   the inputs\n"
              << "  repaired.tif                       labelmex fragment-merge labels.tif\n"
              << "  grown.tif, distance.tif            labelmex marker-flood markers.tif mask.png\n"
              << "  fragment_merge.png                 before and after, changed pixels outlined\n"
              << "  marker_flood.png                   grown labels and distances\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"labelmex: repair and grow label images (2-D integer rasters, 0 = background)\n"
                 "with the labelmex plug-ins, on TIFF, PNG and .mat files, without MATLAB or Octave.\n\n"
                 "Files: TIFF (grey, 1/8/16/32-bit integers, 32/64-bit floats, first page), PNG (8/16-bit\n"
                 "grey), and .mat variables written FILE.mat:NAME (NAME may be left out when the file holds\n"
                 "one variable). The element class of the file is kept; the plug-ins convert it to int32.\n\n"
                 "Example:\n  labelmex demo\n  labelmex fragment-merge cells.tif -o repaired.tif --preview check.png",
                 "labelmex"};
    std::string plugin_dir = install_lookup::plugin_dir();
    CLI::Option* plugin_dir_option =
        app.add_option("--plugin-dir", plugin_dir, "folder holding marker_flood_mex.so and fragment_merge_mex.so")
            ->capture_default_str();
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", "labelmex " LABELMEX_VERSION);

    merge_options merge;
    CLI::App* fm = app.add_subcommand("fragment-merge", "repair labels split into several 4-connected pieces");
    fm->footer(
        "The largest piece of a split label keeps the label; each smaller piece goes to the\n"
        "neighbouring label it touches most, or to 0 (pixels on the image's outer edge count no\n"
        "contacts). Output: int32 labels.\n\n"
        "Several images, or a folder as -o, make a batch: one output per input in that folder, named\n"
        "after the input, of the type --format gives; a file that fails is reported and the rest go on.\n\n"
        "Examples:\n  labelmex fragment-merge cells.tif -o repaired.tif --preview check.png\n"
        "  labelmex fragment-merge plate/*.png -o repaired/ --format mat");
    fm->add_option("images", merge.images, "label images (TIFF, PNG, FILE.mat:NAME)")->required();
    fm->add_option("-o,--output", merge.output, "output file (.tif, .png, .mat), or folder for a batch")->required();
    fm->add_option("--preview", merge.preview, "picture (PNG) of before and after; for a batch, a folder");
    fm->add_option("--format", merge.format, "output type in a batch")->check(CLI::IsMember({"tif", "png", "mat"}))->capture_default_str();
    batch_run::settings merge_run;
    run_options::add(fm, merge_run, true);

    flood_options flood;
    CLI::App* mf = app.add_subcommand("marker-flood", "grow marker labels through a mask");
    mf->footer(
        "Labels grow one 4-connected step per pass, all at once; every mask pixel a marker reaches\n"
        "takes the label of a nearest marker. Output: int32 labels; with --distance, each pixel's\n"
        "step distance as float64 (0 at markers, +Inf for mask pixels no marker reaches, NaN\n"
        "outside the mask). --preview asks the plug-in for the distances too.\n\n"
        "The mask: from an image file, non-zero means true; from a .mat file, a logical variable as\n"
        "it is (any other class is refused, as the plug-in refuses it).\n\n"
        "Example:\n  labelmex marker-flood seeds.tif foreground.png -o cells.tif --distance steps.tif");
    mf->add_option("markers", flood.markers, "marker image (TIFF, PNG, FILE.mat:NAME)")->required();
    mf->add_option("mask", flood.mask, "mask image of the same size")->required();
    mf->add_option("-o,--output", flood.output, "grown labels (.tif, .png, .mat)")->required();
    mf->add_option("--distance", flood.distance, "step distances (.tif or .mat)");
    mf->add_option("--preview", flood.preview, "picture (PNG) of the labels and distances");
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
    interrupt::install();
    plugins host(plugin_dir, plugin_dir_option->count() > 0);
    try {
        if (*fm) return run_fragment_merge(host, merge, merge_run);
        if (*mf) return run_marker_flood(host, flood, flood_run);
        return run_demo(host, demo_dir);
    } catch (const std::exception& e) {
        std::cerr << "labelmex: " << e.what() << "\n";
        return 1;
    }
}
