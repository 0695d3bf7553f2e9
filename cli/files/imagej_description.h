// The ImageDescription ImageJ writes on a TIFF's first page: lines of
// key=value after a first line ImageJ=VERSION. Fiji takes from it the unit
// of the pixel size (the size itself is in the resolution tags), the Z
// spacing and frame interval, and the shape of a stack: how many images,
// and how they divide into channels, slices and frames. Without it a stack
// opens as a plain series of pages.
#ifndef LABELMEX_CLI_IMAGEJ_DESCRIPTION_H
#define LABELMEX_CLI_IMAGEJ_DESCRIPTION_H

#include <cstddef>
#include <string>

namespace labelmex::files::imagej_description {

// Whether ImageJ wrote `description` (its first line is ImageJ=...).
bool is_imagej(const std::string& description);

// The description for a file of `pages` pages: unchanged when it counts
// that many images (images=, 1 when absent). Otherwise its stack shape is
// not that of the file (ImageJ's own stacks of more than 4 GiB keep every
// image in one page, say): images, channels, slices, frames and hyperstack
// are left out, and images=PAGES put in for more than one page, so that
// Fiji opens the pages as a plain stack, with the calibration kept.
std::string fitted(const std::string& description, std::size_t pages);

// Without what describes the pixel values rather than the pixels: the
// display range (min, max) and the value calibration (cf, c0, c1, ...,
// vunit, zeroclip).
std::string without_value_keys(const std::string& description);

// What one unit= is in metres (um 1e-6, inch 0.0254, ...), or 0 when the
// description names no unit of length.
double metres_per_unit(const std::string& description);

}  // namespace labelmex::files::imagej_description

#endif
