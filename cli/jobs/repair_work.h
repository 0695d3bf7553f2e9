// How much work fragment_merge_mex has ahead of it, known before the call.
//
// The repair asks bwlabel about every label on the label's own window (its
// bounding box grown by one pixel on each side, clipped to the image), so
// its time follows the windows' total area, not the image's. For ordinary
// segmentations that total is a few times the image: every box lies around
// its own region, and even an image of one-pixel labels, whose 3 x 3
// windows overlap most, comes to 9 times. Labels that each reach from one
// corner to the opposite one make every window the whole image: thousands
// of labels then cost thousands of images, minutes where seconds were
// expected. One pass over the labels' boxes finds the total, so that the
// command and the Python package can say so before the call starts.
//
// The window rule is the repair's own (grown_box, fragment_merge/
// label_window.h), and the labels are those the plug-in's int32 conversion
// makes (common/label_image.cpp). The total depends on which pixels share
// a label, not on the label values, so an image and its renumbered ranks
// give the same figure.
#ifndef LABELMEX_CLI_REPAIR_WORK_H
#define LABELMEX_CLI_REPAIR_WORK_H

#include <cstdint>
#include <string>

#include "embedded_host.h"

namespace labelmex::jobs::repair_work {

// The grown windows' total pixel count of the M x N int32 `labels`
// (column-major, only read); 0 when there is no label or a label is
// negative, which the plug-in refuses before any window is made.
int64_t window_pixels(const int32_t* labels, int32_t M, int32_t N);

struct estimate {
    int64_t window_pixels = 0;  // 0: nothing to say
    int64_t image_pixels = 0;
};

// The estimate for `image` as the plug-in's argument (only read), converted
// to int32 as the plug-in converts it. An argument the plug-in refuses
// whatever its values (a class it does not take, complex, sparse, empty,
// a stack of pages, too large) gives window_pixels 0: the plug-in then says
// why itself. So does a lack of memory for the estimate's own tables.
estimate of(const mxArray* image);

// Work of more than this many times the image's pixels is announced. Ten
// times what even the densest ordinary segmentation reaches (see above),
// so that only labels spread across the image trip it.
constexpr int64_t warning_multiple = 100;

// "the labels' windows cover 2147483648 pixels, 32768 times the image's
// 65536; the repair may take long (Ctrl-C stops it)", or "" when the work
// is below warning_multiple times the image.
std::string warning(const estimate& e);

}  // namespace labelmex::jobs::repair_work

#endif
