// What one input's work found: the figures of a repair or a growth, for
// each page and summed over the pages, which a run reports (run_report.h).
#ifndef LABELMEX_CLI_JOB_FIGURES_H
#define LABELMEX_CLI_JOB_FIGURES_H

#include <cstdint>
#include <utility>
#include <vector>

#include "embedded_host.h"
#include "repair_account.h"

namespace labelmex::jobs {

// A count and its name in the JSON record ("split_labels") and in the line
// ("split").
struct figure {
    const char* key;
    const char* words;
    long long value;
};

// One row of an input's change table: a piece of page `page` (from 1)
// that the repair rewrote.
struct piece_row {
    int32_t page = 1;
    repair_account::piece_change change;
};

// What one input's work found: its figures and, for a repair, the pieces
// it rewrote, page by page and each page's in column order.
struct findings {
    // A job that has figures alone (a growth) returns just those.
    findings(std::vector<figure> f = {}) : figures(std::move(f)) {}  // NOLINT(google-explicit-constructor)
    std::vector<figure> figures;
    std::vector<piece_row> changes;
};

// The figures of a repair's account: labels, split labels, the smaller
// pieces merged, cleared and (with `kept_as_new`) kept under new labels,
// their pixels, and pixels changed in all.
std::vector<figure> fragment_merge_figures(const repair_account::totals& t, bool kept_as_new);

// Pixels grown (labelled in `labels` but not marked in `markers`), mask
// pixels no marker reached, and the largest finite step distance.
std::vector<figure> marker_flood_figures(const mxArray* markers, const mxArray* mask, const mxArray* labels,
                                         const mxArray* distance);

// Adds one page's figures to a file's (counts add up, the largest
// distance is the largest of all pages).
void add_page(std::vector<figure>& file, const std::vector<figure>& page);

}  // namespace labelmex::jobs

#endif
