#include "finished_output.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

#include "file_location.h"
#include "mat_container.h"
#include "pixel_limit.h"
#include "png_files.h"
#include "tiff_files.h"

namespace labelmex::files {
namespace {

// Label PNGs are grey and go through the reader the command reads them
// with, whose memory follows the rows decoded; previews are colour and
// small (a panel is at most 1024 pixels a side), so libpng's simplified
// reader decodes them whole. A colour PNG far larger is none of ours.
bool png_decodes(const std::string& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return false;
    if ((image.format & PNG_FORMAT_FLAG_COLOR) == 0) {
        png_image_free(&image);
        read_png(file, default_max_pixels);
        return true;
    }
    image.format = PNG_FORMAT_RGB;
    if (uint64_t(image.width) * image.height > (uint64_t(1) << 26)) {
        png_image_free(&image);
        return false;
    }
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

bool is_finished_output(const file_location& where)
{
    try {
        check_regular_file(where.file);
        switch (format_of(where)) {
        case format::tiff: return !read_tiff(where.file, default_max_pixels, true).pages.empty();
        case format::png: return png_decodes(where.file);
        case format::mat: break;
        }
        const std::vector<mat_variable> variables = scan_mat_container(where.file).variables;
        if (!where.colon) return !variables.empty();
        const auto asked_for = [&](const mat_variable& v) { return v.name == where.variable; };
        return std::any_of(variables.begin(), variables.end(), asked_for);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace labelmex::files
