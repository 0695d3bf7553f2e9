#include "label_renumbering.h"

#include <algorithm>
#include <cmath>

namespace labelmex {
namespace {

// The image as the plug-in's int32 conversion gives it, when every value
// converts exactly and none is negative.
template <typename T>
bool exact_non_negative(const mxArray* a, std::vector<int32_t>& out)
{
    const auto* d = static_cast<const T*>(mxGetData(a));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double v = static_cast<double>(d[i]);
        if (!(v >= 0 && v <= 2147483647.0 && v == std::trunc(v))) return false;  // NaN fails too
        out[i] = static_cast<int32_t>(v);
    }
    return true;
}

bool int32_values(const mxArray* a, std::vector<int32_t>& out)
{
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: return exact_non_negative<double>(a, out);
    case mxSINGLE_CLASS: return exact_non_negative<float>(a, out);
    case mxINT8_CLASS: return exact_non_negative<int8_t>(a, out);
    case mxUINT8_CLASS: return exact_non_negative<uint8_t>(a, out);
    case mxINT16_CLASS: return exact_non_negative<int16_t>(a, out);
    case mxUINT16_CLASS: return exact_non_negative<uint16_t>(a, out);
    case mxINT32_CLASS: return exact_non_negative<int32_t>(a, out);
    case mxUINT32_CLASS: return exact_non_negative<uint32_t>(a, out);
    default: return false;  // refused by the plug-in whatever its values
    }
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
    if (static_cast<std::size_t>(largest) <= count) return r;

    r.labels = values;
    std::sort(r.labels.begin(), r.labels.end());
    r.labels.erase(std::unique(r.labels.begin(), r.labels.end()), r.labels.end());
    if (!r.labels.empty() && r.labels.front() == 0) r.labels.erase(r.labels.begin());
    r.ranks = embedded_host::create_array(mxINT32_CLASS, mxGetM(image), mxGetN(image));
    auto* ranks = static_cast<int32_t*>(mxGetData(r.ranks.get()));
    for (std::size_t i = 0; i < count; ++i) {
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
        if (d[i] != 0) d[i] = labels[static_cast<std::size_t>(d[i]) - 1];
    }
}

}  // namespace labelmex
