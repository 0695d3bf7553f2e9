// What an image file says besides its pixels that a result made from it
// should say too: the physical size of the pixels, and the descriptions
// from which Fiji (ImageJ), Bio-Formats and tifffile take the calibration
// and the shape of a stack (Z, T, channels). Readers fill it in once, with
// the pages; jobs hand it to the writers of the results; writers fit it to
// what they write (the class, the number of pages, the file's name) or
// leave out what would no longer be true.
#ifndef LABELMEX_CLI_IMAGE_METADATA_H
#define LABELMEX_CLI_IMAGE_METADATA_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "embedded_host.h"

namespace labelmex::files {

// One page's pixels per unit, across and down, and the unit, as TIFF keeps
// them (XResolution, YResolution, ResolutionUnit); each may be absent on its
// own, and an absent one stays absent. A PNG's pHYs chunk reads as the same:
// pixels per metre as pixels per centimetre, or a ratio of no unit.
struct pixel_resolution {
    static constexpr uint16_t no_unit = 1;  // ImageJ keeps its unit (um, say) in its description
    static constexpr uint16_t inch = 2;     // TIFF's default when the tag is absent
    static constexpr uint16_t centimetre = 3;

    std::optional<float> x, y;  // libtiff keeps resolutions as float
    std::optional<uint16_t> unit;

    bool empty() const { return !x && !y && !unit; }
};

struct image_metadata {
    // One for each page, or none when no page has any.
    std::vector<pixel_resolution> resolutions;
    // Page 1's ImageDescription when ImageJ wrote it ("ImageJ=...": spacing,
    // unit, images, slices, frames, channels, finterval, ...), or empty.
    std::string imagej;
    // Page 1's ImageDescription when it is an OME-XML document, or empty.
    // Any other description is left out: nothing tells whether it stays
    // true of a result.
    std::string ome_xml;

    bool empty() const { return resolutions.empty() && imagej.empty() && ome_xml.empty(); }
};

// An image as a file holds it: its pages, and what the file says of them.
struct image {
    std::vector<embedded_host::array_ptr> pages;
    image_metadata metadata;
};

// The metadata for a result whose values are a new quantity (marker-flood's
// step distances) rather than the input's labels: the same, less what
// describes the input's values (ImageJ's display range and value
// calibration).
image_metadata for_new_values(image_metadata metadata);

// Page 1's resolution in pixels per metre across and down, as a PNG's pHYs
// chunk holds it, when its unit converts to metres: inch, centimetre, or
// none with ImageJ's unit a length (um, nm, mm, ...). Nothing otherwise.
std::optional<std::pair<uint32_t, uint32_t>> pixels_per_metre(const image_metadata& metadata);

}  // namespace labelmex::files

#endif
