// What the command says about each file: its figures (job_figures.h), its
// inputs and outputs, its time or its error, as one line for people and one
// JSON record for pipelines.
#ifndef LABELMEX_CLI_RUN_REPORT_H
#define LABELMEX_CLI_RUN_REPORT_H

#include <string>
#include <utility>
#include <vector>

#include "job_figures.h"

namespace labelmex::runs::run_report {

struct file_report {
    std::string command;                                       // "fragment-merge", "marker-flood"
    std::vector<std::pair<std::string, std::string>> inputs;   // role, path: ("image", "a.tif")
    std::vector<std::pair<std::string, std::string>> outputs;  // role, path: ("labels", "out/a.tif")
    std::vector<jobs::figure> figures;
    // The pieces a repair rewrote, in the record only when asked for
    // (--changes); a failure or a skip has none.
    bool with_changes = false;
    std::vector<jobs::piece_row> changes;
    double seconds = 0;
    std::string error;     // empty on success
    bool skipped = false;  // --skip-existing found every output in place
};

// "a.tif -> out/a.tif: 12 labels, 2 split, 2 pieces merged, 1 piece cleared,
// 9 pixels changed (0.02 s)"; a failure is the error alone, a skip says so.
std::string line(const file_report& r);

// One JSON object on one line, without the line feed; with_changes adds
// "changes", an array of the rows of change_table.h (less `image`).
std::string json(const file_report& r);

}  // namespace labelmex::runs::run_report

#endif
