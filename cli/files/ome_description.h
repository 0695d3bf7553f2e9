// The OME-XML document that OME-TIFF files carry as their first page's
// ImageDescription, from which Bio-Formats (Fiji's importer, QuPath,
// napari) and tifffile take the pixel sizes, the time step, the channels'
// names and the order of the pages in Z, T and C.
#ifndef LABELMEX_CLI_OME_DESCRIPTION_H
#define LABELMEX_CLI_OME_DESCRIPTION_H

#include <cstddef>
#include <string>

#include "embedded_host.h"

namespace labelmex::files::ome_description {

// Whether `description` looks like an OME-XML document (markup ending in
// OME>, as tifffile tells them); fitted() parses it.
bool is_ome(const std::string& description);

// The document for a TIFF named `file_name` (a name, no folder) of `pages`
// pages of `class_id`, made from the input's `xml`: every Pixels element's
// Type (and SignificantBits, BigEndian where given) says what the pages
// now hold, the file's UUID is a new one, derived from the old and the
// name (so that a run made again writes the same bytes), and TiffData
// entries that named the old file name the new. Empty when `xml` cannot
// describe such a file: it does not parse, holds a DTD (whose entities
// could make a small text expand without end), is not an OME document,
// counts other than `pages` planes (SizeZ x SizeT x SizeC over its
// images), or places planes in other files (a multi-file set, or a
// BinaryOnly file whose metadata lie elsewhere).
std::string fitted(const std::string& xml, mxClassID class_id, std::size_t pages, const std::string& file_name);

}  // namespace labelmex::files::ome_description

#endif
