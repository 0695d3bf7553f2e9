// Grey TIFF images (libtiff): one 2-D image per page (directory), strips
// or tiles, any compression libtiff decodes.
#ifndef LABELMEX_CLI_TIFF_FILES_H
#define LABELMEX_CLI_TIFF_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "embedded_host.h"
#include "image_metadata.h"
#include "staged_file.h"

namespace labelmex::files {

// The pages of `file`, each an M x N array of the class its samples have
// (1-bit as uint8, or as logical with `bilevel_as_logical`), with each
// page's resolution and page 1's ImageJ or OME-XML description. A page
// whose data is truncated or corrupt, or on which libtiff reports an error,
// fails the whole file; one of several samples a pixel throws shape_error.
// Memory follows the data actually decoded, never a size the header merely
// declares; a page of more than `max_pixels` pixels is refused. With
// `all_pages` false a file of more than one page is refused with its page
// count.
image read_tiff(const std::string& file, uint64_t max_pixels, bool all_pages, bool bilevel_as_logical = false);

// Writes each array as one page (deflate-compressed when libtiff has it),
// page k with the resolution `metadata` has for page k, and page 1 with its
// ImageJ or OME-XML description fitted to the pages and the file's name
// (imagej_description::fitted, ome_description::fitted), or none.
void write_tiff_pages(staged_file& out, const std::vector<const mxArray*>& pages, const image_metadata& metadata = {});

}  // namespace labelmex::files

#endif
