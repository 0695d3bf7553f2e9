/*
 * Runs one marker growth from files to files. Both images are read, paired page by page, checked
 * and grown by the plug-in, while the results and figures gather in memory. Writing starts only
 * when every page has been grown, and the outputs are committed as the last step, so an exception
 * on the way means that commit is not reached.
 */
#include "marker_flood_job.h"

#include "image_files.h"
#include "image_slips.h"
#include "png_files.h"
#include "preview.h"
#include "result_pages.h"
#include "slow_step.h"
#include "value_checks.h"

namespace labelmex::jobs {

using embedded_host::array_ptr;

std::vector<figure> marker_flood_files(plugin_runner& plugins, const flood_files& paths, const job_settings& settings)
{
    slow_step::now("reading " + paths.markers.written + " and " + paths.mask.written);
    files::image marker_image = read_as(paths.markers, settings.read, image_role::markers, settings.as_host);
    files::image mask_image = read_as(paths.mask, settings.read, image_role::mask, settings.as_host);
    // References, so the conversions in the loop replace the pages in place and later steps see
    // the converted ones.
    std::vector<array_ptr>& markers = marker_image.pages;
    std::vector<array_ptr>& masks = mask_image.pages;
    // The results are the markers' images, calibrated as they are; markers
    // with no calibration at all (from a .mat file, say) take the mask's,
    // of the same size.
    const files::image_metadata& metadata = marker_image.metadata.empty() ? mask_image.metadata : marker_image.metadata;
    if (markers.size() != masks.size()) {
        throw files::file_error(paths.mask.written + ": " + std::to_string(masks.size()) + " pages, but the markers " +
                                paths.markers.written + " have " + std::to_string(markers.size()) +
                                      "; give one mask page per marker page");
    }
    // Labels and distances take the markers' page sizes.
    check_pages_fit(paths.output, paths.markers, markers);
    // Checked ahead of the growth loop, so that a failure here costs no growing.
    if (!paths.distance.empty()) check_pages_fit(paths.distance, paths.markers, markers);
    const bool mat_mask = files::format_of(paths.mask) == files::format::mat;
    // The distances are always asked for: the report gives the largest
    // (the labels are the same either way).
    const int nlhs = 2;
    std::vector<array_ptr> labels, distances;
    std::vector<figure> figures;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        // The page is named only when there are several: " page 2" for k = 1, nothing for a single
        // page.
        const std::string page = markers.size() > 1 ? " page " + std::to_string(k + 1) : "";
        // With as_host these checks and the label conversion are skipped; the size check below
        // still runs.
        if (!settings.as_host) {
            check_image(paths.markers.written + page, markers[k].get(), image_role::markers, paths.markers);
            markers[k] = exact_labels(paths.markers.written + page, std::move(markers[k]));
            check_image(paths.mask.written + page, masks[k].get(), image_role::mask, paths.mask);
        }
        // marker_flood_figures reads the mask through mxGetLogicals, so numeric masks are
        // converted here. Only a .mat mask in host mode goes on untouched.
        if (!(settings.as_host && mat_mask)) masks[k] = mask_from_values(std::move(masks[k]));
        // Must come before the call and the figures: marker_flood_figures walks the mask by the
        // markers' pixel count.
        check_same_size(paths.mask.written + page, masks[k].get(), paths.markers.written + page, markers[k].get());
        slow_step::now("growing " + paths.markers.written + page);
        std::vector<array_ptr> out = plugins.call(plugin_name::marker_flood_mex, nlhs, {markers[k].get(), masks[k].get()});
        // Taken before the moves below, which hand both results over. The markers passed are the
        // converted ones the plug-in saw.
        add_page(figures, marker_flood_figures(markers[k].get(), masks[k].get(), out[0].get(),
                                                                       out[1].get()));
        labels.push_back(std::move(out[0]));
        distances.push_back(std::move(out[1]));
    }
    files::staged_outputs outputs;
    slow_step::now("writing " + paths.output.written);
    stage_result(outputs, paths.output, result_kind::labels, labels, settings.type, "label_matrix", metadata);
    if (!paths.distance.empty()) {
        stage_result(outputs, paths.distance, result_kind::distances, distances, settings.distance_type,
                     "distance_matrix", metadata);
    }
    // Only the first page is drawn, however many were grown.
    if (!paths.picture.empty()) {
        slow_step::now("drawing the preview " + paths.picture.written);
        const pictures::preview::picture p =
            pictures::preview::marker_flood_picture(labels[0].get(), distances[0].get(), settings.preview_scale);
        files::write_rgb_png(outputs.add(paths.picture.file), p.width, p.height, p.rgb);
    }
    // Comes after the labels, distances and picture are all staged, so that they land together.
    outputs.commit();
    return figures;
}

}  // namespace labelmex::jobs
