#include "fragment_merge_job.h"

#include <unistd.h>

#include <iostream>

#include "image_files.h"
#include "image_slips.h"
#include "label_renumbering.h"
#include "png_files.h"
#include "preview.h"
#include "repair_work.h"
#include "result_pages.h"
#include "slow_step.h"
#include "value_checks.h"

namespace labelmex::jobs {

using embedded_host::array_ptr;

namespace {

// A repair whose label windows cover the image many times over is named
// before it starts, so that the wait does not come unannounced. On a
// terminal the line may hold the progress or a slow step: it is cleared
// first, and they carry on below.
void announce_long_repair(const std::string& where, const mxArray* argument)
{
    const std::string warning = repair_work::warning(repair_work::of(argument));
    if (warning.empty()) return;
    std::cerr << (isatty(STDERR_FILENO) ? "\r\033[K" : "") << "labelmex: " << where << ": warning: " << warning << "\n"
              << std::flush;
}

}  // namespace

std::vector<figure> fragment_merge_file(plugin_runner& plugins, const files::file_location& input,
                                        const files::file_location& output, const files::file_location& picture,
                                        const job_settings& settings)
{
    slow_step::now("reading " + input.written);
    files::image image = read_as(input, settings.read, image_role::labels, settings.as_host);
    std::vector<array_ptr>& pages = image.pages;
    check_pages_fit(output, input, pages);
    std::vector<array_ptr> repaired;
    std::vector<figure> figures;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const std::string where = pages.size() > 1 ? input.written + " page " + std::to_string(k + 1) : input.written;
        if (!settings.as_host) {
            check_image(where, pages[k].get(), image_role::labels, input);
            pages[k] = exact_labels(where, std::move(pages[k]));
            check_positive_labels(where, pages[k].get());
        }
        slow_step::now("repairing " + where);
        renumbering r = renumber_if_sparse(pages[k].get());
        const mxArray* argument = r.ranks ? r.ranks.get() : pages[k].get();
        if (!settings.quiet) announce_long_repair(where, argument);
        std::vector<array_ptr> out = plugins.call(plugin_name::fragment_merge_mex, 1, {argument});
        if (r.ranks) restore_labels(out[0].get(), r.labels);
        add_page(figures, fragment_merge_figures(pages[k].get(), out[0].get()));
        repaired.push_back(std::move(out[0]));
    }
    files::staged_outputs outputs;
    slow_step::now("writing " + output.written);
    stage_result(outputs, output, result_kind::labels, repaired, settings.type, "image_out", image.metadata);
    if (!picture.empty()) {
        slow_step::now("drawing the preview " + picture.written);
        const pictures::preview::picture p =
            pictures::preview::fragment_merge_picture(pages[0].get(), repaired[0].get(), settings.preview_scale);
        files::write_rgb_png(outputs.add(picture.file), p.width, p.height, p.rgb);
    }
    outputs.commit();
    return figures;
}

}  // namespace labelmex::jobs
