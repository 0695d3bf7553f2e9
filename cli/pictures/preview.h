// Pictures of label images for people: labels in distinct colours, and the
// distance image as a colour map with a scale.
#ifndef LABELMEX_CLI_PREVIEW_H
#define LABELMEX_CLI_PREVIEW_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "embedded_host.h"

namespace labelmex::pictures::preview {

struct picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // row-major, 3 bytes a pixel
};

// The colour of a label: black for background; otherwise a colour drawn
// from the label value alone, so the same label looks the same in every
// picture and neighbouring values look different.
std::array<uint8_t, 3> label_colour(int64_t label);

// Panels show small images enlarged and, by default, images of more than
// 1024 pixels a side reduced by a whole factor to at most 1024; a
// `reduction` of N > 0 reduces every image 1:N instead (1: every pixel
// shown, small images still enlarged). In a reduced panel each pixel shows
// the centre of its N x N block, and the caption says so ("scaled down
// 1:4"). Figures in captions count every pixel of the image.
const int32_t automatic = 0;

// Before and after side by side, the pixels that changed outlined in the
// after panel: in white those merged into another label, in red those
// cleared to 0, and, when `first_kept` is not 0 (--keep-cleared), in cyan
// those that hold a new label, first_kept or above (in a reduced picture,
// a ring two panel pixels out around every block that holds such a pixel);
// a legend under the panels gives the colours with their pixel counts.
picture fragment_merge_picture(const mxArray* before, const mxArray* after, int32_t reduction = automatic,
                               int64_t first_kept = 0);

// The grown labels beside the distances (NaN grey, +Inf white) and a colour
// bar from 0 to the largest finite distance.
picture marker_flood_picture(const mxArray* labels, const mxArray* distance, int32_t reduction = automatic);

}  // namespace labelmex::pictures::preview

#endif
