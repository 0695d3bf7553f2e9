// PNG images (libpng): grey ones for label images and masks, palette ones
// whose indices are the labels, and the RGB pictures of previews.
#ifndef LABELMEX_CLI_PNG_FILES_H
#define LABELMEX_CLI_PNG_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "embedded_host.h"
#include "image_metadata.h"
#include "staged_file.h"

namespace labelmex::files {

// A grey PNG (1 to 16 bits, values as stored) or a palette PNG (the
// indices, not the colours) as one uint8 or uint16 M x N page (a 1-bit
// grey one as logical with `bilevel_as_logical`), with its pHYs chunk as
// the page's resolution (pixels per metre as pixels per centimetre, or a
// ratio of no unit). Refuses colour and grey-with-alpha images
// (shape_error), and images of more than `max_pixels` pixels; memory
// follows the rows actually decoded.
image read_png(const std::string& file, uint64_t max_pixels, bool bilevel_as_logical = false);

// A uint8, logical (as 0 and 255), uint16 or int32 array as a grey PNG of 8
// or 16 bits; int32 only when every value fits 0..65535. With a pHYs chunk
// when `metadata` gives the pixels a size in a unit of length
// (pixels_per_metre).
void write_grey_png(staged_file& out, const mxArray* a, const image_metadata& metadata = {});

// An 8-bit RGB picture, row-major, 3 bytes a pixel.
void write_rgb_png(staged_file& out, int32_t width, int32_t height, const std::vector<uint8_t>& rgb);

}  // namespace labelmex::files

#endif
