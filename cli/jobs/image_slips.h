// The slips a user makes in giving an image, answered as the wrappers
// answer them (the sentences of tests/reference/wrapper_messages.md, with
// the file in front): a mask where labels or markers are meant, a colour
// picture or a stack where one 2-D image is meant, a complex or empty
// image, a mask of another size than its markers. The plug-ins would take
// some of these without a word, or answer with a message written for the
// MATLAB call; with --as-host the plug-in's own answer is left to it.
#ifndef LABELMEX_CLI_IMAGE_SLIPS_H
#define LABELMEX_CLI_IMAGE_SLIPS_H

#include <string>
#include <vector>

#include "embedded_host.h"
#include "image_files.h"

namespace labelmex::jobs {

// What an image is for: a label image for fragment-merge, a marker image
// or a mask for marker-flood.
enum class image_role { labels, markers, mask };

// "label image", "marker image", "mask".
const char* image_role_name(image_role role);

// The image at `where` (its pages and what it says of itself), read with
// `options` as the `role` it has (and, for labels and markers unless
// `as_host`, 1-bit images as logical: masks). An image that is not one
// value per pixel is refused, naming it by its role.
files::image read_as(const files::file_location& where, files::read_options options, image_role role, bool as_host);

// Throws files::file_error naming `where` for a logical label or marker
// image (a logical .mat variable, a 1-bit TIFF or PNG; `from` says which
// word to use), a complex image and an empty one.
void check_image(const std::string& where, const mxArray* a, image_role role, const files::file_location& from);

// Throws files::file_error naming `mask_where` when the mask's size is not
// the markers'.
void check_same_size(const std::string& mask_where, const mxArray* mask, const std::string& markers_where,
                     const mxArray* markers);

}  // namespace labelmex::jobs

#endif
