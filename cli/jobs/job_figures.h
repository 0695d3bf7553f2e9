// What one input's work found: the figures of a repair or a growth, for
// each page and summed over the pages, which a run reports (run_report.h).
#ifndef LABELMEX_CLI_JOB_FIGURES_H
#define LABELMEX_CLI_JOB_FIGURES_H

#include <vector>

#include "embedded_host.h"

namespace labelmex::jobs {

// A count and its name in the JSON record ("split_labels") and in the line
// ("split").
struct figure {
    const char* key;
    const char* words;
    long long value;
};

// Labels (distinct non-zero values of `before`, as the plug-in reads them),
// split labels (those in several 4-connected pieces), the smaller pieces
// merged into a neighbour and those cleared to 0, and pixels changed.
// `after` is the plug-in's int32 result of the same size.
std::vector<figure> fragment_merge_figures(const mxArray* before, const mxArray* after);

// Pixels grown (labelled in `labels` but not marked in `markers`), mask
// pixels no marker reached, and the largest finite step distance.
std::vector<figure> marker_flood_figures(const mxArray* markers, const mxArray* mask, const mxArray* labels,
                                         const mxArray* distance);

// Adds one page's figures to a file's (counts add up, the largest
// distance is the largest of all pages).
void add_page(std::vector<figure>& file, const std::vector<figure>& page);

}  // namespace labelmex::jobs

#endif
