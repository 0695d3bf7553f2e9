// What the command says about each file: the figures of a repair or a
// growth, as one line for people and one JSON record for pipelines.
#ifndef LABELMEX_CLI_RUN_REPORT_H
#define LABELMEX_CLI_RUN_REPORT_H

#include <string>
#include <utility>
#include <vector>

#include "embedded_host.h"

namespace run_report {

// A count and its name in the JSON record ("split_labels") and in the line
// ("split").
struct figure {
    const char* key;
    const char* words;
    long long value;
};

struct file_report {
    std::string command;                                       // "fragment-merge", "marker-flood"
    std::vector<std::pair<std::string, std::string>> inputs;   // role, path: ("image", "a.tif")
    std::vector<std::pair<std::string, std::string>> outputs;  // role, path: ("labels", "out/a.tif")
    std::vector<figure> figures;
    double seconds = 0;
    std::string error;     // empty on success
    bool skipped = false;  // --skip-existing found every output in place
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

// "a.tif -> out/a.tif: 12 labels, 2 split, 2 pieces merged, 1 piece cleared,
// 9 pixels changed (0.02 s)"; a failure is the error alone, a skip says so.
std::string line(const file_report& r);

// One JSON object on one line, without the line feed.
std::string json(const file_report& r);

}  // namespace run_report

#endif
