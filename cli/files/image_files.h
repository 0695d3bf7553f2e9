// Label images, markers and masks in files: TIFF, PNG and MATLAB .mat
// (named as FILE.mat:VARIABLE). Arrays keep the element class of the file,
// since the plug-ins' conversion rules depend on it. Each format has its
// own file (tiff_files, png_files, mat_files); this is what the command
// calls.
#ifndef LABELMEX_CLI_IMAGE_FILES_H
#define LABELMEX_CLI_IMAGE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "embedded_host.h"
#include "file_error.h"
#include "file_location.h"
#include "image_metadata.h"
#include "pixel_limit.h"
#include "staged_file.h"

namespace labelmex::files {

struct read_options {
    uint64_t max_pixels = default_max_pixels;  // per page
    bool each_page = false;  // accept several pages (TIFF pages, the third dimension of a .mat variable)
    // 1-bit grey TIFF and PNG images as logical, as MATLAB's imread reads
    // them (they are masks), rather than as uint8 0 and 1.
    bool bilevel_as_logical = false;
};

// The pages of an image (one, unless `each_page` lets a file hold several)
// and what its file says of them: a TIFF's resolutions and ImageJ or
// OME-XML description, a PNG's pHYs; nothing of a .mat file.
image read_image(const file_location& where, const read_options& options = {});

// The pages alone.
std::vector<embedded_host::array_ptr> read_pages(const file_location& where, const read_options& options = {});

// One 2-D image; a file of several pages is refused.
embedded_host::array_ptr read_array(const file_location& where, const read_options& options = {});

// Writes the pages (all of one size and class) into `out`, staged for
// `where` in the format its extension names: TIFF takes any numeric class
// and several pages; PNG one page of uint8, logical, uint16 (or int32
// within 0..65535); .mat any numeric class, several pages as M x N x P.
// `variable` names the .mat variable when the location does not; when the
// location does (FILE.mat:NAME), the file's other variables are kept: the
// staged file appends where.variable. A TIFF carries `metadata` as
// write_tiff_pages fits it, a PNG the pixel size in pHYs where it is a
// length; a .mat file carries none.
void write_pages(staged_file& out, const file_location& where, const std::vector<const mxArray*>& pages,
                 const std::string& variable, const image_metadata& metadata = {});

// One array to `where`, staged and committed at once.
void write_array(const file_location& where, const mxArray* a, const std::string& variable);

// The same from locations as written, parsed here: for tools and tests
// that have nothing else to hand on.
std::vector<embedded_host::array_ptr> read_pages(const std::string& location, const read_options& options = {});
embedded_host::array_ptr read_array(const std::string& location, const read_options& options = {});
void write_pages(staged_file& out, const std::string& location, const std::vector<const mxArray*>& pages,
                 const std::string& variable);
void write_array(const std::string& location, const mxArray* a, const std::string& variable);

}  // namespace labelmex::files

#endif
