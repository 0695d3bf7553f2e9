/*
 * Builds the lists of figures that sum up one page's work and folds them into a file's totals.
 * add_page pairs figures by position and not by key, so the pages of one file have to be built
 * alike: with the same kept_as_new for a repair, and with or without distances throughout for a
 * growth.
 */
#include "job_figures.h"

#include <algorithm>
#include <cmath>

#include "label_values.h"

namespace labelmex::jobs {

std::vector<figure> fragment_merge_figures(const repair_account::totals& t, bool kept_as_new)
{
    std::vector<figure> f = {{"labels", "labels", t.labels},
                             {"split_labels", "split", t.split_labels},
                             {"pieces_merged", "pieces merged", t.pieces_merged},
                             {"pieces_cleared", "pieces cleared", t.pieces_cleared}};
    if (kept_as_new) f.push_back({"pieces_kept_as_new", "pieces kept as new", t.pieces_kept_as_new});
    f.push_back({"pixels_merged", "pixels merged", t.pixels_merged});
    f.push_back({"pixels_cleared", "pixels cleared", t.pixels_cleared});
    if (kept_as_new) f.push_back({"pixels_kept_as_new", "pixels kept as new", t.pixels_kept_as_new});
    f.push_back({"pixels_changed", "pixels changed", t.pixels_changed});
    return f;
}

std::vector<figure> marker_flood_figures(const mxArray* markers, const mxArray* mask, const mxArray* labels,
                                         const mxArray* distance)
{
    const std::size_t count = mxGetM(markers) * mxGetN(markers);
    const mxLogical* inside = mxGetLogicals(mask);
    const int32_t* grown = static_cast<const int32_t*>(mxGetData(labels));
    const double* steps = distance != nullptr ? mxGetPr(distance) : nullptr;
    long long reached = 0, unreached = 0;
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A marker pixel is labelled from the start, so it counts neither as grown nor as
        // unreached and has no say in the largest distance.
        if (files::label_values::at(markers, i) != 0) continue;
        // An unlabelled pixel is unreached only where the mask is true; outside the mask it adds
        // nothing.
        if (grown[i] != 0) ++reached; else unreached += inside[i] != 0;
        if (steps != nullptr && std::isfinite(steps[i]) && steps[i] > largest) largest = steps[i];
    }
    std::vector<figure> f = {{"pixels_grown", "pixels grown", reached},
                             {"mask_pixels_unreached", "mask pixels unreached", unreached}};
    // The cast drops any fraction: a largest distance of 7.5 is reported as 7.
    if (steps != nullptr) f.push_back({"largest_distance", "largest distance", static_cast<long long>(largest)});
    return f;
}

void add_page(std::vector<figure>& file, const std::vector<figure>& page)
{
    if (file.empty()) {
        file = page;
        return;
    }
    for (std::size_t k = 0; k < file.size() && k < page.size(); ++k) {
        // The key is a const char*, so it is wrapped in a string to compare text and not
        // addresses. Pages with largest distances 12 and 9 give 12, where a sum would give 21.
        if (std::string(file[k].key) == "largest_distance") {
            file[k].value = std::max(file[k].value, page[k].value);
        } else {
            file[k].value += page[k].value;
        }
    }
}

}  // namespace labelmex::jobs
