#ifndef LABELMEX_FRAGMENT_MERGE_LABEL_WINDOW_H
#define LABELMEX_FRAGMENT_MERGE_LABEL_WINDOW_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

// A label's bounding box grown by one pixel on each side and clipped to the
// image: h rows from r0, w columns from c0. Window pixel j is image pixel
// (r0 + j mod h, c0 + j div h), column-major like the image.
struct label_window {
    int32_t r0, c0, h, w;
};

// The window of entry k of a label box table of n labels, in an M x N
// image. Box extents lie inside the image, so no sum leaves the int32 range.
inline label_window grown_box(const int32_t* boxes, int32_t n, int32_t k, int32_t M, int32_t N)
{
    const std::ptrdiff_t stride = n;
    label_window win;
    win.r0 = std::max(boxes[k] - 1, 0);
    win.h = std::min(boxes[stride + k] + 1, M - 1) - win.r0 + 1;
    win.c0 = std::max(boxes[2 * stride + k] - 1, 0);
    win.w = std::min(boxes[3 * stride + k] + 1, N - 1) - win.c0 + 1;
    return win;
}

#endif
