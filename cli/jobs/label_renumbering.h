// fragment_merge_mex sizes its rank table, and each split label's contact
// table, by the largest label value: one pixel labelled 2^31 - 1 in a
// 10 x 10 image asks for gigabytes. The repair depends only on the order of
// the labels, so the command may hand the plug-in the labels' ranks (1, 2,
// 3, ... in increasing order of value, 0 kept) and map the result back:
// the result is the same, and the tables follow the number of labels.
#ifndef LABELMEX_CLI_LABEL_RENUMBERING_H
#define LABELMEX_CLI_LABEL_RENUMBERING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "embedded_host.h"

namespace labelmex::jobs {

struct renumbering {
    embedded_host::array_ptr ranks;  // int32, for the plug-in
    std::vector<int32_t> labels;     // labels[k - 1] is the value of rank k
};

// The ranks of `image` when its largest label exceeds its pixel count and
// every value converts to a non-negative int32 exactly; otherwise no ranks
// (the image goes to the plug-in as it is, which then gives its own
// answer to negative or unconvertible values).
renumbering renumber_if_sparse(const mxArray* image);

// Rewrites each rank in the int32 `result` as its label; 0 stays 0.
void restore_labels(mxArray* result, const std::vector<int32_t>& labels);

// The same over `count` int32 values wherever they lie (the Python package
// restores the plug-in's result after numpy has taken it over).
void restore_labels(int32_t* result, std::size_t count, const std::vector<int32_t>& labels);

}  // namespace labelmex::jobs

#endif
