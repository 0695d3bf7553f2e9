#include "piece_reassignment.h"

#include <cstddef>

void choose_targets(const int32_t* contact_table, int32_t largest, int32_t count, int32_t keep, int32_t* target,
                    int32_t* best)
{
    // Counted from 0 below the bounds, so that neither loop steps past a
    // bound of 2^31 - 1.
    const std::size_t stride = static_cast<std::size_t>(largest) + 1;
    for (int32_t q = 0; q < count; ++q) {
        const int32_t p = q + 1;
        if (p == keep) continue;
        const int32_t* labels = contact_table + static_cast<std::size_t>(p) * stride + 1;  // label u at u - 1
        for (int32_t k = 0; k < largest; ++k) {
            if (labels[k] > best[p]) {
                best[p] = labels[k];
                target[p] = k + 1;
            }
        }
    }
}
