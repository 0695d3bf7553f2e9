/*
 * Adapts metadata read with an image to a result made from it. One function drops the ImageJ keys
 * tied to pixel values; the other turns the first page's resolution into whole pixels per metre,
 * or gives nothing.
 */
#include "image_metadata.h"

#include <cmath>

#include "imagej_description.h"

namespace labelmex::files {

image_metadata for_new_values(image_metadata metadata)
{
    metadata.imagej = imagej_description::without_value_keys(metadata.imagej);
    return metadata;
}

std::optional<std::pair<uint32_t, uint32_t>> pixels_per_metre(const image_metadata& metadata)
{
    if (metadata.resolutions.empty()) return std::nullopt;
    const pixel_resolution& r = metadata.resolutions[0];
    if (!r.x || !r.y) return std::nullopt;
    double metres = 0;  // one unit of the resolution
    switch (r.unit.value_or(pixel_resolution::inch)) {
    case pixel_resolution::inch: metres = 0.0254; break;
    case pixel_resolution::centimetre: metres = 0.01; break;
    case pixel_resolution::no_unit: metres = imagej_description::metres_per_unit(metadata.imagej); break;
    default: break;
    }
    if (metres <= 0) return std::nullopt;
    // pHYs holds whole pixels per metre, below 2^31.
    const double x = std::round(*r.x / metres), y = std::round(*r.y / metres);
    // Written as a negated range test so that NaN is refused too. For example, 300 per inch gives
    // 300 / 0.0254, rounded to 11811.
    if (!(x >= 1 && x <= 2147483647.0 && y >= 1 && y <= 2147483647.0)) return std::nullopt;
    return std::make_pair(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

}  // namespace labelmex::files
