#include "fragment_merge_job.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "file_error.h"
#include "image_files.h"
#include "image_slips.h"
#include "label_renumbering.h"
#include "png_files.h"
#include "preview.h"
#include "repair_account.h"
#include "repair_work.h"
#include "result_pages.h"
#include "slow_step.h"
#include "value_checks.h"
#include "visit_class.h"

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

// New labels for kept pieces start above every label of the file, all
// pages together, so that no new label is an old one anywhere in a stack.
// A page of a class the plug-in refuses has none: it fails at its call.
int64_t first_new_label(const std::vector<array_ptr>& pages)
{
    int32_t largest = 0;
    for (const array_ptr& page : pages) {
        const std::size_t count = mxGetM(page.get()) * mxGetN(page.get());
        largest = std::max(largest, embedded_host::visit_label_class(
                                        mxGetClassID(page.get()),
                                        [&](auto type) {
                                            using T = typename decltype(type)::type;
                                            const auto* labels = static_cast<const T*>(mxGetData(page.get()));
                                            return repair_account::largest_label(labels, count);
                                        },
                                        [] { return int32_t{0}; }));
    }
    return int64_t{largest} + 1;
}

// What the repair of `page` into `repaired` (the plug-in's result, so the
// page is of a class it takes) did to each piece, the pieces `keep` keeps
// written into `repaired`.
repair_account::account account_of(const std::string& where, const mxArray* page, mxArray* repaired,
                                   const repair_account::keep_rule& keep)
{
    const auto M = static_cast<int32_t>(mxGetM(repaired)), N = static_cast<int32_t>(mxGetN(repaired));
    auto* after = static_cast<int32_t*>(mxGetData(repaired));
    try {
        return embedded_host::visit_label_class(
            mxGetClassID(page),
            [&](auto type) {
                using T = typename decltype(type)::type;
                return repair_account::of(static_cast<const T*>(mxGetData(page)), after, M, N, keep);
            },
            []() -> repair_account::account { throw std::logic_error("the repair took a class it refuses"); });
    } catch (const std::range_error& e) {
        files::fail(where, std::string("--keep-cleared: ") + e.what());
    }
}

}  // namespace

findings fragment_merge_file(plugin_runner& plugins, const files::file_location& input,
                             const files::file_location& output, const files::file_location& picture,
                             const job_settings& settings)
{
    slow_step::now("reading " + input.written);
    files::image image = read_as(input, settings.read, image_role::labels, settings.as_host);
    std::vector<array_ptr>& pages = image.pages;
    check_pages_fit(output, input, pages);
    std::vector<array_ptr> repaired;
    findings found;
    repair_account::keep_rule keep;
    keep.min_pixels = settings.keep_cleared;
    const auto where_of = [&](std::size_t k) {
        return pages.size() > 1 ? input.written + " page " + std::to_string(k + 1) : input.written;
    };
    // Every page is checked before the first is repaired: new labels for
    // kept pieces go above the labels of all of them.
    if (!settings.as_host) {
        for (std::size_t k = 0; k < pages.size(); ++k) {
            const std::string where = where_of(k);
            check_image(where, pages[k].get(), image_role::labels, input);
            pages[k] = exact_labels(where, std::move(pages[k]));
            check_positive_labels(where, pages[k].get());
        }
    }
    if (keep.min_pixels > 0) keep.first_label = first_new_label(pages);
    const int64_t first_kept = keep.min_pixels > 0 ? keep.first_label : 0;  // for the preview
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const std::string where = where_of(k);
        slow_step::now("repairing " + where);
        renumbering r = renumber_if_sparse(pages[k].get());
        const mxArray* argument = r.ranks ? r.ranks.get() : pages[k].get();
        if (!settings.quiet) announce_long_repair(where, argument);
        std::vector<array_ptr> out = plugins.call(plugin_name::fragment_merge_mex, 1, {argument});
        if (r.ranks) restore_labels(out[0].get(), r.labels);
        const repair_account::account a = account_of(where, pages[k].get(), out[0].get(), keep);
        keep.first_label += a.counts.pieces_kept_as_new;
        add_page(found.figures, fragment_merge_figures(a.counts, keep.min_pixels > 0));
        if (settings.changes) {
            for (const repair_account::piece_change& change : a.changes) {
                found.changes.push_back({static_cast<int32_t>(k) + 1, change});
            }
        }
        repaired.push_back(std::move(out[0]));
    }
    files::staged_outputs outputs;
    slow_step::now("writing " + output.written);
    stage_result(outputs, output, result_kind::labels, repaired, settings.type, "image_out", image.metadata);
    if (!picture.empty()) {
        slow_step::now("drawing the preview " + picture.written);
        const pictures::preview::picture p =
            pictures::preview::fragment_merge_picture(pages[0].get(), repaired[0].get(), settings.preview_scale,
                                                      first_kept);
        files::write_rgb_png(outputs.add(picture.file), p.width, p.height, p.rgb);
    }
    outputs.commit();
    return found;
}

}  // namespace labelmex::jobs
