#include "png_files.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "file_error.h"
#include "file_location.h"
#include "pixel_limit.h"
#include "raster_layout.h"

namespace labelmex::files {
namespace {

using embedded_host::array_ptr;

// zlib cannot inflate more than about 1032 bytes from one: a bound on the
// pixel data a file of a given length can really hold.
const uint64_t inflate_ratio_bound = 1100;

// libpng reports errors by longjmp; everything the jump must not lose lives
// in this heap object, reached through a pointer that is never changed.
struct png_session {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    bool writing = false;
    char message[256] = {};
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> row;  // a longjmp would skip a local's destructor
    std::vector<png_bytep> rows;
    // An animated PNG (APNG): libpng reads only its default image and
    // passes the animation's chunks by as unknown.
    bool animated = false;
    uint32_t frames = 0;
    bool default_image_is_a_frame = false;  // a frame control chunk comes before the image data
    ~png_session()
    {
        if (png != nullptr) {
            if (writing) png_destroy_write_struct(&png, &info);
            else png_destroy_read_struct(&png, &info, nullptr);
        }
        if (file != nullptr) std::fclose(file);
    }
};

void on_png_error(png_structp png, png_const_charp message)
{
    auto* s = static_cast<png_session*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Chunks libpng does not know, as it meets them; it skips each afterwards.
int on_unknown_chunk(png_structp png, png_unknown_chunkp chunk)
{
    auto* s = static_cast<png_session*>(png_get_user_chunk_ptr(png));
    const std::string name(reinterpret_cast<const char*>(chunk->name), 4);
    if (name == "acTL" && chunk->size >= 4) {
        s->animated = true;
        s->frames = uint32_t{chunk->data[0]} << 24 | uint32_t{chunk->data[1]} << 16 | uint32_t{chunk->data[2]} << 8 |
                    chunk->data[3];
    }
    if (name == "fcTL") s->default_image_is_a_frame = true;
    return 0;
}

// Opens the staged file as a stream for libpng.
std::FILE* stream_for(staged_file& out)
{
    const int fd = out.duplicate_descriptor();
    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        fail(out.target(), std::string("cannot write: ") + std::strerror(errno));
    }
    return f;
}

// Closes the stream, reporting what the last buffered write met.
void close_stream(png_session& s, const std::string& file)
{
    const bool failed = std::fflush(s.file) != 0 || std::ferror(s.file) != 0;
    const int saved = errno;
    const bool closed = std::fclose(s.file) == 0;
    s.file = nullptr;
    if (failed || !closed) fail(file, std::string("cannot write: ") + std::strerror(failed ? saved : errno));
}

}  // namespace

namespace {

// What the header says of a label PNG.
struct png_shape {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
};

// The refusals that png_read_info has made possible: animations of more
// than one image, grey with alpha, colour, too many pixels.
//
// This and decode_rows() run while read_png's setjmp catches libpng's
// errors, whose longjmp passes over their frames: they hold nothing that
// needs destroying across a libpng call.
png_shape check_header(const std::string& file, png_session& session, uint64_t max_pixels)
{
    // png_read_info stops at the image data: the animation's control
    // chunks, which must come before it, have been seen. One frame that is
    // the default image is a plain image.
    const uint32_t images = session.frames + (session.default_image_is_a_frame ? 0 : 1);
    if (session.animated && images > 1) {
        fail(file, "an animated PNG of " + std::to_string(session.frames) +
                       (session.frames == 1 ? " frame" : " frames") +
                       (session.default_image_is_a_frame ? "" : " besides its default image") +
                       "; a label image is one 2-D frame (save the frames as the pages of a TIFF, and give "
                       "--each-page)");
    }
    png_shape p;
    png_get_IHDR(session.png, session.info, &p.width, &p.height, &p.depth, &p.colour, &p.interlace, nullptr, nullptr);
    const auto size = [&](int channels) {
        return std::to_string(p.height) + " x " + std::to_string(p.width) + " x " + std::to_string(channels);
    };
    if (p.colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
        throw shape_error(file, size(2), false,
                          "2 channels (grey and alpha); only one-channel (grey) images are supported");
    }
    if (p.colour != PNG_COLOR_TYPE_PALETTE && (p.colour & PNG_COLOR_MASK_COLOR)) {
        throw shape_error(file, size(p.colour & PNG_COLOR_MASK_ALPHA ? 4 : 3), false,
                          "a colour image; only grey images are supported");
    }
    check_dimensions(file, p.height, p.width, max_pixels);
    return p;
}

// Every row into session.pixels, row after row, `stride` bytes each.
void decode_rows(const std::string& file, png_session& session, const png_shape& p, std::size_t stride)
{
    if (p.interlace != PNG_INTERLACE_NONE) {
        // Interlaced passes revisit every row, so the whole image is needed
        // at once: allocate it only when the file is long enough to hold it.
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 &&
            uint64_t(p.height) * (stride + 1) > inflate_ratio_bound * uint64_t(st.st_size)) {
            fail(file, "declares " + std::to_string(p.height) + " x " + std::to_string(p.width) +
                           " pixels, more than a file of " + std::to_string(st.st_size) + " bytes can hold: damaged");
        }
        png_set_interlace_handling(session.png);
        png_read_update_info(session.png, session.info);
        session.pixels.resize(stride * p.height);
        session.rows.resize(p.height);
        for (png_uint_32 y = 0; y < p.height; ++y) session.rows[y] = session.pixels.data() + y * stride;
        png_read_image(session.png, session.rows.data());
    } else {
        // Row by row: memory grows only with rows that really decode.
        png_read_update_info(session.png, session.info);
        session.row.resize(stride);
        for (png_uint_32 y = 0; y < p.height; ++y) {
            png_read_row(session.png, session.row.data(), nullptr);
            session.pixels.insert(session.pixels.end(), session.row.begin(), session.row.end());
        }
    }
    png_read_end(session.png, nullptr);
}

}  // namespace

image read_png(const std::string& file, uint64_t max_pixels, bool bilevel_as_logical)
{
    check_regular_file(file);
    const std::unique_ptr<png_session> s(new png_session);
    s->file = std::fopen(file.c_str(), "rb");
    if (s->file == nullptr) fail(file, std::strerror(errno));
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, 8, s->file) != 8 || png_sig_cmp(signature, 0, 8) != 0) fail(file, "not a PNG file");
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s.get(), on_png_error, on_png_warning);
    if (s->png == nullptr) fail(file, "out of memory");
    s->info = png_create_info_struct(s->png);
    png_session* const session = s.get();
    if (setjmp(png_jmpbuf(session->png))) fail(file, std::string("truncated or corrupt PNG (") + session->message + ")");
    png_init_io(session->png, session->file);
    png_set_sig_bytes(session->png, 8);
    png_set_read_user_chunk_fn(session->png, session, on_unknown_chunk);
    png_read_info(session->png, session->info);
    const png_shape p = check_header(file, *session, max_pixels);
    png_uint_32 x_per_unit = 0, y_per_unit = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    const bool resolved = png_get_pHYs(session->png, session->info, &x_per_unit, &y_per_unit, &unit) != 0 &&
                          x_per_unit > 0 && y_per_unit > 0;
    // Values as stored: a 2-bit grey 3 stays 3, a palette index stays the
    // index (VOC-style masks keep their labels in the indices).
    if (p.depth < 8) png_set_packing(session->png);
    if (p.depth == 16) png_set_swap(session->png);
    const std::size_t element = p.depth == 16 ? 2 : 1;
    const std::size_t stride = std::size_t(p.width) * element;
    decode_rows(file, *session, p, stride);

    mxClassID class_id = p.depth == 16 ? mxUINT16_CLASS : mxUINT8_CLASS;
    if (bilevel_as_logical && p.depth == 1 && p.colour == PNG_COLOR_TYPE_GRAY) class_id = mxLOGICAL_CLASS;
    array_ptr a = embedded_host::create_array(class_id, p.height, p.width);
    auto* data = static_cast<unsigned char*>(mxGetData(a.get()));
    for (png_uint_32 y = 0; y < p.height; ++y) {
        scatter_row(session->pixels.data() + y * stride, p.width, element, 0, y, p.height, data);
    }
    image out;
    out.pages.push_back(std::move(a));
    if (resolved) {
        pixel_resolution r;
        const bool metres = unit == PNG_RESOLUTION_METER;
        r.x = static_cast<float>(metres ? x_per_unit / 100.0 : x_per_unit);
        r.y = static_cast<float>(metres ? y_per_unit / 100.0 : y_per_unit);
        r.unit = metres ? pixel_resolution::centimetre : pixel_resolution::no_unit;
        out.metadata.resolutions.push_back(r);
    }
    return out;
}

namespace {

// Rows of `depth`-bit pixels of the given PNG colour type (16-bit in host
// order) into the staged file, with a pHYs chunk of pixels per metre when
// given.
void write_png_rows(staged_file& out, uint32_t width, uint32_t height, int depth, int colour_type,
                    const std::vector<png_bytep>& rows,
                    std::optional<std::pair<uint32_t, uint32_t>> per_metre = std::nullopt)
{
    const std::string& file = out.target();
    if (width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX) {
        fail(file, std::to_string(height) + " x " + std::to_string(width) + " pixels (rows x columns) is too " +
                       (width > PNG_USER_WIDTH_MAX ? "wide" : "tall") + " for PNG: libpng writes at most " +
                       std::to_string(PNG_USER_WIDTH_MAX) + " pixels a side; write a TIFF (.tif) instead");
    }
    const std::unique_ptr<png_session> s(new png_session);
    s->writing = true;
    s->file = stream_for(out);
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s.get(), on_png_error, on_png_warning);
    if (s->png == nullptr) fail(file, "out of memory");
    s->info = png_create_info_struct(s->png);
    png_session* const session = s.get();
    if (setjmp(png_jmpbuf(session->png))) fail(file, std::string("cannot write (") + session->message + ")");
    png_init_io(session->png, session->file);
    png_set_IHDR(session->png, session->info, width, height, depth, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (per_metre) png_set_pHYs(session->png, session->info, per_metre->first, per_metre->second, PNG_RESOLUTION_METER);
    png_write_info(session->png, session->info);
    if (depth == 16) png_set_swap(session->png);
    png_write_image(session->png, const_cast<png_bytepp>(rows.data()));
    png_write_end(session->png, nullptr);
    close_stream(*session, file);
}

}  // namespace

void write_grey_png(staged_file& out, const mxArray* a, const image_metadata& metadata)
{
    const std::string& file = out.target();
    const std::size_t height = mxGetM(a), width = mxGetN(a), count = height * width;
    const mxClassID class_id = mxGetClassID(a);
    int depth = 0;
    std::vector<unsigned char> pixels;
    if (class_id == mxUINT8_CLASS || class_id == mxLOGICAL_CLASS) {
        depth = 8;
        pixels.resize(count);
        const auto* d = static_cast<const unsigned char*>(mxGetData(a));
        for (std::size_t i = 0; i < count; ++i) {
            pixels[(i % height) * width + i / height] = class_id == mxLOGICAL_CLASS ? (d[i] ? 255 : 0) : d[i];
        }
    } else if (class_id == mxUINT16_CLASS || class_id == mxINT32_CLASS) {
        depth = 16;
        pixels.resize(2 * count);
        auto* p = reinterpret_cast<uint16_t*>(pixels.data());
        for (std::size_t i = 0; i < count; ++i) {
            int64_t v = class_id == mxUINT16_CLASS ? static_cast<const uint16_t*>(mxGetData(a))[i]
                                                   : static_cast<const int32_t*>(mxGetData(a))[i];
            if (v < 0 || v > 65535) fail(file, "labels outside 0..65535 do not fit a 16-bit PNG; write a TIFF (.tif) or a .mat file");
            p[(i % height) * width + i / height] = static_cast<uint16_t>(v);
        }
    } else {
        fail(file, "a PNG holds only 8 or 16-bit grey integers; write a TIFF (.tif) or a .mat file");
    }
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * width * (depth / 8);
    write_png_rows(out, static_cast<uint32_t>(width), static_cast<uint32_t>(height), depth, PNG_COLOR_TYPE_GRAY, rows,
                   pixels_per_metre(metadata));
}

void write_rgb_png(staged_file& out, int32_t width, int32_t height, const std::vector<uint8_t>& rgb)
{
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(rgb.data()) + std::size_t(y) * width * 3;
    write_png_rows(out, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8, PNG_COLOR_TYPE_RGB, rows);
}

}  // namespace labelmex::files
