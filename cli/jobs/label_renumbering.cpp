/*
 * Swaps sparse label values for their ranks and maps a result of ranks back to labels.
 * renumber_if_sparse converts the image to int32, collects the distinct labels in increasing order
 * and writes each pixel's rank; the label list it returns is what restore_labels indexes. An empty
 * list means that nothing was renumbered.
 */
#include "label_renumbering.h"

#include <algorithm>

#include "label_conversion.h"
#include "visit_class.h"

namespace labelmex::jobs {
namespace {

// The image as the plug-in's int32 conversion gives it, when every value
// converts exactly and none is negative.
template <typename T>
bool exact_non_negative(const mxArray* a, std::vector<int32_t>& out)
{
    // out must already have one element per pixel. On false it is left partly filled, and the
    // caller drops it.
    const auto* d = static_cast<const T*>(mxGetData(a));
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!label_is_exact(d[i]) || label_of(d[i]) < 0) return false;
        out[i] = label_of(d[i]);
    }
    return true;
}

bool int32_values(const mxArray* a, std::vector<int32_t>& out)
{
    return embedded_host::visit_label_class(
        mxGetClassID(a), [&](auto type) { return exact_non_negative<typename decltype(type)::type>(a, out); },
        [] { return false; });  // refused by the plug-in whatever its values
}

}  // namespace

renumbering renumber_if_sparse(const mxArray* image)
{
    renumbering r;
    if (mxIsComplex(image) || mxIsSparse(image) || mxIsEmpty(image) || mxGetNumberOfDimensions(image) != 2) return r;
    const std::size_t count = mxGetM(image) * mxGetN(image);
    std::vector<int32_t> values(count);
    if (!int32_values(image, values)) return r;
    const int32_t largest = *std::max_element(values.begin(), values.end());
    // In a 10 x 10 image a largest label of 100 is left alone and 101 is renumbered. Ranks cannot
    // exceed the pixel count, since there are no more distinct labels than pixels.
    if (static_cast<std::size_t>(largest) <= count) return r;

    // Labels come in runs down each column: sort one value per run, and
    // search once per run below.
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i] != 0 && (i == 0 || values[i] != values[i - 1])) r.labels.push_back(values[i]);
    }
    std::sort(r.labels.begin(), r.labels.end());
    // A label met in several separate runs was pushed once for each; one entry has to remain, or
    // later ranks would shift.
    r.labels.erase(std::unique(r.labels.begin(), r.labels.end()), r.labels.end());
    r.ranks = embedded_host::create_array(mxINT32_CLASS, mxGetM(image), mxGetN(image));
    auto* ranks = static_cast<int32_t*>(mxGetData(r.ranks.get()));
    int32_t run_value = 0, run_rank = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i] != run_value) {
            run_value = values[i];
            const auto at = std::lower_bound(r.labels.begin(), r.labels.end(), run_value);
            // With labels {5, 900}, 900 lies at index 1 and gets rank 2. 0 is not in the list, so
            // it needs its own case.
            run_rank = run_value == 0 ? 0 : static_cast<int32_t>(at - r.labels.begin()) + 1;
        }
        ranks[i] = run_rank;
    }
    return r;
}

void restore_labels(mxArray* result, const std::vector<int32_t>& labels)
{
    restore_labels(static_cast<int32_t*>(mxGetData(result)), mxGetM(result) * mxGetN(result), labels);
}

void restore_labels(int32_t* result, std::size_t count, const std::vector<int32_t>& labels)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Undoes the + 1 of the ranks: with labels {5, 900}, rank 2 reads index 1 and becomes 900.
        // Each non-zero value must lie in 1..labels.size().
        if (result[i] != 0) result[i] = labels[static_cast<std::size_t>(result[i]) - 1];
    }
}

}  // namespace labelmex::jobs
