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

// Panels show small images enlarged and images of more than 1024 pixels a
// side reduced by a whole factor to at most 1024 (each panel pixel then
// shows the centre of its block), which the caption says ("scaled down
// 1:4"). Figures in captions count every pixel of the image.

// Before and after side by side, the pixels that changed outlined in white
// (in a reduced picture, a ring two panel pixels out around every block
// that holds a changed pixel).
picture fragment_merge_picture(const mxArray* before, const mxArray* after);

// The grown labels beside the distances (NaN grey, +Inf white) and a colour
// bar from 0 to the largest finite distance.
picture marker_flood_picture(const mxArray* labels, const mxArray* distance);

}  // namespace labelmex::pictures::preview

#endif
