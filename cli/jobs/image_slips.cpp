/*
 * Turns unsuitable input images into errors that name the file and say what to give instead.
 * read_as runs first: it settles how 1-bit files are read and rewords the reader's shape error.
 * check_image then relies on the logical class left by that reading to tell a mask from labels or
 * markers. check_same_size compares a mask and markers already in memory.
 */
#include "image_slips.h"

#include "file_error.h"

namespace labelmex::jobs {
namespace {

// "480 x 640", "4 x 5 x 0": every dimension.
std::string size_of(const mxArray* a)
{
    // mxGetN multiplies together all dimensions after the first, so it would give 4 x 5 x 0 as 4 x
    // 0; the dimension list keeps them apart.
    const mwSize* dims = mxGetDimensions(a);
    std::string s;
    for (mwSize k = 0; k < mxGetNumberOfDimensions(a); ++k) s += (k == 0 ? "" : " x ") + std::to_string(dims[k]);
    return s;
}

}  // namespace

const char* image_role_name(image_role role)
{
    switch (role) {
    case image_role::labels: return "label image";
    case image_role::markers: return "marker image";
    case image_role::mask: return "mask";
    }
    return "image";
}

files::image read_as(const files::file_location& where, files::read_options options, image_role role, bool as_host)
{
    // Replaces whatever the caller set, in this call's own copy of the options.
    options.bilevel_as_logical = role != image_role::mask && !as_host;
    try {
        return files::read_image(where, options);
    } catch (const files::shape_error& e) {
        const std::string what = image_role_name(role);
        // The --each-page hint is added only if the error has pages set and that option is not
        // already on.
        files::fail(e.where,
                    "the " + what + " is " + e.size + ", not 2-D (an RGB picture, or a stack of pages?); give a 2-D " +
                        what + ", one value per pixel" +
                        (e.pages && !options.each_page ? ", or --each-page to take each page as an image of its own"
                                                       : ""));
    }
}

void check_image(const std::string& where, const mxArray* a, image_role role, const files::file_location& from)
{
    const std::string what = image_role_name(role);
    // Tested before emptiness, so a 0 x 0 logical label image is reported as a mask, not as empty.
    // A logical mask skips this block but still meets the checks below.
    if (mxIsLogical(a) && role != image_role::mask) {
        // MATLAB's imread reads a 1-bit image as logical, and the readers here too for labels and markers.
        const std::string kind = from.format == files::format::mat ? "logical" : "1-bit";
        if (role == image_role::labels) {
            files::fail(where, "the label image is " + kind +
                                   ", a mask; give a label image of integers, 0 for background (bwlabel (mask, 4) "
                                   "labels the 4-connected pieces of a mask)");
        }
        files::fail(where, "the marker image is " + kind +
                               ", like a mask; give the markers first (an image of integers, 0 where there is no "
                               "marker), then the mask");
    }
    if (mxIsComplex(a)) files::fail(where, "the " + what + " is complex; give a real " + what);
    if (mxIsEmpty(a)) {
        files::fail(where,
                    "the " + what + " is empty (" + size_of(a) + "); give a 2-D " + what + " of one pixel or more");
    }
}

void check_same_size(const std::string& mask_where, const mxArray* mask, const std::string& markers_where,
                     const mxArray* markers)
{
    // Rows and columns must each match: 480 x 640 against 640 x 480 is refused despite the equal
    // pixel count.
    if (mxGetM(mask) == mxGetM(markers) && mxGetN(mask) == mxGetN(markers)) return;
    files::fail(mask_where, "the mask is " + size_of(mask) + " and the marker image " + size_of(markers) + " (" +
                                markers_where + "); give them the same size");
}

}  // namespace labelmex::jobs
