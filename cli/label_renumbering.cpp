/*
 * Labels larger than the pixel count are replaced by their ranks 1, 2, 3 and so on among the
 * labels present, and can be put back afterwards. Ranks keep the labels' order and cannot exceed
 * the pixel count. The sorted label list is the link between the two steps: the renumbering
 * returns it with the ranks, and restore_labels indexes it by rank.
 */
#include "label_renumbering.h"

#include <algorithm>

#include "label_conversion.h"
#include "visit_class.h"

namespace labelmex {
namespace {

// The image as the plug-in's int32 conversion gives it, when every value
// converts exactly and none is negative.
template <typename T>
bool exact_non_negative(const mxArray* a, std::vector<int32_t>& out)
{
    const auto* d = static_cast<const T*>(mxGetData(a));
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Exactness is tested first, so label_of is compared only for values it converts
        // faithfully. On false, out is partly filled and the caller discards it.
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
    // largest is not negative here, so the cast is harmless. Going on also means count is below an
    // int32 value, so every rank fits int32.
    if (static_cast<std::size_t>(largest) <= count) return r;

    r.labels = values;
    std::sort(r.labels.begin(), r.labels.end());
    r.labels.erase(std::unique(r.labels.begin(), r.labels.end()), r.labels.end());
    // With no negative values, background 0 can only be at the front; removing it makes rank 1 the
    // smallest real label.
    if (!r.labels.empty() && r.labels.front() == 0) r.labels.erase(r.labels.begin());
    r.ranks = embedded_host::create_array(mxINT32_CLASS, mxGetM(image), mxGetN(image));
    auto* ranks = static_cast<int32_t*>(mxGetData(r.ranks.get()));
    for (std::size_t i = 0; i < count; ++i) {
        // For pixels 0, 900, 7, 900 the list is 7, 900 and the ranks are 0, 2, 1, 2.
        ranks[i] = values[i] == 0 ? 0
                                  : static_cast<int32_t>(std::lower_bound(r.labels.begin(), r.labels.end(), values[i]) -
                                                         r.labels.begin()) + 1;
    }
    return r;
}

void restore_labels(mxArray* result, const std::vector<int32_t>& labels)
{
    auto* d = static_cast<int32_t*>(mxGetData(result));
    const std::size_t count = mxGetM(result) * mxGetN(result);
    for (std::size_t i = 0; i < count; ++i) {
        // The result must be int32, with each non-zero value between 1 and labels.size(), as no
        // bound is checked. Rank 2 reads labels[1].
        if (d[i] != 0) d[i] = labels[static_cast<std::size_t>(d[i]) - 1];
    }
}

}  // namespace labelmex
