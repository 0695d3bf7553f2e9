#include "tiff_files.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <type_traits>

#include "file_error.h"
#include "file_location.h"
#include "imagej_description.h"
#include "ome_description.h"
#include "pixel_limit.h"
#include "raster_layout.h"
#include "visit_class.h"

namespace labelmex::files {
namespace {

using embedded_host::array_ptr;

// libtiff's complaints about one open file. Errors always fail the file;
// warnings only while pixel data is decoded (a decoder that meets a bad
// code word may warn and fill the row), not while tags are read (an
// unknown private tag is common and harmless).
struct tiff_diagnostics {
    std::string message;
    bool error = false;
    bool decoding = false;
};

int on_tiff_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* d = static_cast<tiff_diagnostics*>(user);
    // Only the first is reported; a decoder may go on to complain about
    // every row left in its strip, millions of them.
    if (d->error) return 1;
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    d->message = (module != nullptr ? std::string(module) + ": " : std::string()) + text;
    d->error = true;
    return 1;
}

int on_tiff_warning(TIFF* t, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* d = static_cast<tiff_diagnostics*>(user);
    if (d->decoding) return on_tiff_error(t, user, module, fmt, ap);
    return 1;
}

struct tiff_closer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using tiff_ptr = std::unique_ptr<TIFF, tiff_closer>;

// What one compressed byte may decode to at most, well above what deflate
// (1032:1), LZW and PackBits (64:1) reach. Codecs that pack better still
// (a blank tile in zstd or LZMA, a blank fax row in one bit) are met by
// the floor below.
const uint64_t decoded_bytes_per_file_byte = 4096;

// Decoding may always take this much, whatever the file's length: the
// first step of decode_chunk, and the decoders' scratch rows.
const uint64_t decoding_floor = uint64_t(16) << 20;

// The most one file of `file_bytes` can justify decoding to.
uint64_t decodable_bytes(uint64_t file_bytes) { return std::max(decoding_floor, file_bytes * decoded_bytes_per_file_byte); }

// Opens `name` (or, with fd >= 0, that descriptor, which the handle then
// owns) with the handlers reporting into `d`. With `file_bytes` > 0 (a file
// being read), no single block libtiff allocates may pass what a file of
// that length can justify: its decoders size their scratch from the tile
// or strip width the header declares (the fax decoder 8 bytes a column),
// before a byte of data is read.
tiff_ptr open_tiff(const std::string& name, int fd, const char* mode, tiff_diagnostics& d, uint64_t file_bytes = 0)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_tiff_error, &d);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_tiff_warning, &d);
    if (file_bytes > 0) {
        const uint64_t ceiling = 4 * decodable_bytes(file_bytes);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(std::min<uint64_t>(ceiling, INT64_MAX)));
    }
    TIFF* t = fd >= 0 ? TIFFFdOpenExt(fd, name.c_str(), mode, options) : TIFFOpenExt(name.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
    if (t == nullptr && fd >= 0) close(fd);
    return tiff_ptr(t);
}

std::string libtiff_says(const tiff_diagnostics& d) { return d.message.empty() ? "" : " (" + d.message + ")"; }

mxClassID tiff_class(const std::string& file, uint16_t bits, uint16_t sample_format)
{
    const bool is_int = sample_format == SAMPLEFORMAT_INT;
    const bool is_uint = sample_format == SAMPLEFORMAT_UINT;
    const bool is_float = sample_format == SAMPLEFORMAT_IEEEFP;
    if (bits == 1 && is_uint) return mxUINT8_CLASS;
    if (bits == 8 && (is_int || is_uint)) return is_int ? mxINT8_CLASS : mxUINT8_CLASS;
    if (bits == 16 && (is_int || is_uint)) return is_int ? mxINT16_CLASS : mxUINT16_CLASS;
    if (bits == 32 && (is_int || is_uint)) return is_int ? mxINT32_CLASS : mxUINT32_CLASS;
    if (bits == 64 && (is_int || is_uint)) return is_int ? mxINT64_CLASS : mxUINT64_CLASS;
    if (bits == 32 && is_float) return mxSINGLE_CLASS;
    if (bits == 64 && is_float) return mxDOUBLE_CLASS;
    const char* kind = is_int ? "signed integer" : is_uint ? "unsigned integer" : is_float ? "floating-point" : "complex or unknown";
    fail(file, "unsupported sample format (" + std::to_string(bits) + "-bit " + kind +
                   "); supported: 1, 8, 16, 32 and 64-bit integers, 32 and 64-bit floats");
}

// One strip or tile, decoded into a buffer that grows in bounded steps: a
// step is kept only when the decoder filled it, so a header that declares
// gigabytes over a few bytes of data costs one step, not the declared size.
// Each step decodes the chunk from its start again; doubling keeps the
// total work within twice the chunk's size.
std::vector<unsigned char> decode_chunk(const std::string& file, TIFF* t, tiff_diagnostics& d, bool tiled,
                                        uint32_t chunk, uint64_t size)
{
    const uint64_t first_step = uint64_t(16) << 20;
    std::vector<unsigned char> buffer;
    uint64_t step = std::min(size, first_step);
    d.decoding = true;
    for (;;) {
        buffer.resize(static_cast<std::size_t>(step));
        const tmsize_t n = tiled ? TIFFReadEncodedTile(t, chunk, buffer.data(), static_cast<tmsize_t>(step))
                                 : TIFFReadEncodedStrip(t, chunk, buffer.data(), static_cast<tmsize_t>(step));
        if (n < 0 || d.error) fail(file, "truncated or corrupt image data" + libtiff_says(d));
        if (static_cast<uint64_t>(n) < step) fail(file, "truncated image data (" + std::string(tiled ? "tile " : "strip ") +
                                                          std::to_string(chunk) + " is short)");
        if (step == size) break;
        step = std::min(size, 2 * step);
    }
    d.decoding = false;
    return buffer;
}

bool is_fax(uint16_t compression)
{
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
           compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
}

// Schemes that do not give back the values saved, by name; null for the
// others. A label, marker or mask read through one is not the one written.
const char* lossy_compression(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_OJPEG: return "old-style JPEG";
    case COMPRESSION_JPEG: return "JPEG";
    case 34892: return "lossy JPEG";  // DNG's
    case COMPRESSION_JP2000: return "JPEG 2000";
    case COMPRESSION_WEBP: return "WebP";
    case COMPRESSION_JXL: return "JPEG XL";
    case COMPRESSION_LERC: return "LERC";
    case COMPRESSION_PIXARFILM: return "Pixar's 10-bit companded";
    case COMPRESSION_PIXARLOG: return "Pixar's 11-bit log";
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24: return "SGI's LogLuv";
    default: return nullptr;
    }
}

struct page_shape {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1;
    uint16_t compression = COMPRESSION_NONE;
    mxClassID class_id = mxUNKNOWN_CLASS;
};

page_shape check_page(const std::string& file, TIFF* t, uint64_t max_pixels, bool bilevel_as_logical)
{
    page_shape p;
    uint16_t samples = 1, sample_format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &sample_format);
    TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
    const std::string size =
        std::to_string(p.height) + " x " + std::to_string(p.width) + " x " + std::to_string(samples);
    if (photometric == PHOTOMETRIC_PALETTE) fail(file, "a colour image; only grey images are supported");
    if (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR || photometric == PHOTOMETRIC_SEPARATED ||
        photometric == PHOTOMETRIC_CIELAB) {
        throw shape_error(file, size, false, "a colour image; only grey images are supported");
    }
    if (samples != 1) {
        throw shape_error(file, size, false,
                          std::to_string(samples) + " channels; only one-channel (grey) images are supported");
    }
    p.class_id = tiff_class(file, p.bits, sample_format);
    if (p.bits == 1 && bilevel_as_logical) p.class_id = mxLOGICAL_CLASS;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &p.compression);
    if (const char* lossy = lossy_compression(p.compression)) {
        fail(file, std::string("lossy compression (") + lossy +
                       ") changes label values; save without compression or with deflate or LZW");
    }
    check_dimensions(file, p.height, p.width, max_pixels);
    return p;
}

// How a page's data is cut: into strips of whole rows (the last one holds
// the rows left) or tiles (whole even at the image's edge).
struct page_layout {
    bool tiled = false;
    uint32_t chunk_width = 0, chunk_height = 0;
    uint64_t row_bytes = 0;  // one row of one chunk
    uint64_t across = 0, chunks = 0;
};

page_layout layout_of(const std::string& file, TIFF* t, const page_shape& p)
{
    page_layout l;
    l.tiled = TIFFIsTiled(t) != 0;
    l.chunk_width = p.width;
    if (l.tiled) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &l.chunk_width);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &l.chunk_height);
    } else {
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &l.chunk_height);
        l.chunk_height = std::min(l.chunk_height, p.height);
    }
    if (l.chunk_width == 0 || l.chunk_height == 0) fail(file, "damaged layout (tile or strip of no size)");
    l.row_bytes = (uint64_t(l.chunk_width) * p.bits + 7) / 8;
    l.across = (uint64_t(p.width) + l.chunk_width - 1) / l.chunk_width;
    const uint64_t down = (uint64_t(p.height) + l.chunk_height - 1) / l.chunk_height;
    l.chunks = l.across * down;
    if (l.chunks > (l.tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t))) {
        fail(file, "damaged layout (too few strips or tiles)");
    }
    return l;
}

// Before anything is allocated or decoded: what the header declares must
// fit in what the file's bytes can hold.
void check_declared_sizes(const std::string& file, const page_shape& p, const page_layout& l, uint64_t max_pixels)
{
    // Uncompressed data must be in the file: its length bounds what may be
    // allocated before a byte is read.
    const uint16_t compression = p.compression;
    struct stat st {};
    const bool sized = stat(file.c_str(), &st) == 0;
    const auto file_bytes = static_cast<uint64_t>(st.st_size);
    if (compression == COMPRESSION_NONE && sized &&
        (uint64_t(p.height) * ((uint64_t(p.width) * p.bits + 7) / 8)) > file_bytes) {
        fail(file, "declares " + std::to_string(p.height) + " x " + std::to_string(p.width) + " pixels of " +
                       std::to_string(p.bits) + " bits, more than the file's " + std::to_string(st.st_size) +
                       " bytes hold: truncated or damaged");
    }
    // A tile is decoded whole, also where it reaches past the image, so its
    // declared size, not the image's, is what the decoder allocates: it
    // counts against the pixel ceiling, and must fit in the file when
    // uncompressed, or within what the file's bytes can decode to.
    if (l.tiled) {
        const uint64_t tile_bytes = l.row_bytes * l.chunk_height;
        const std::string tile = std::to_string(l.chunk_height) + " x " + std::to_string(l.chunk_width) +
                                 " pixels of " + std::to_string(p.bits) + " bits";
        if (uint64_t(l.chunk_width) * l.chunk_height > max_pixels) {
            fail(file, "tiles of " + tile + " too large (at most " + std::to_string(max_pixels) +
                           " pixels; see --max-pixels)");
        }
        const uint64_t room = compression == COMPRESSION_NONE ? file_bytes : decodable_bytes(file_bytes);
        if (sized && tile_bytes > room) {
            fail(file, "declares tiles of " + tile + ", more than the file's " + std::to_string(st.st_size) +
                           " bytes " + (compression == COMPRESSION_NONE ? "hold" : "can decode to") +
                           ": truncated or damaged");
        }
    }
    // A fax row takes at least one bit (Group 4's all-white row), so a
    // file's bytes bound how many rows its fax data can hold. Beyond them
    // the decoders go on over nothing, complaining about every row, for as
    // many rows as the header declares.
    if (is_fax(compression) && sized) {
        const uint64_t rows = l.tiled ? l.chunks * l.chunk_height : p.height;
        if (rows > 8 * file_bytes) {
            fail(file, "declares " + std::to_string(rows) + " rows of fax-compressed data, more than the file's " +
                           std::to_string(st.st_size) +
                           " bytes can hold (a fax row takes at least one bit): truncated or damaged");
        }
    }
}

// The decoded chunks laid out as the M x N array; each chunk's buffer is
// let go once copied.
array_ptr assemble(const page_shape& p, const page_layout& l, std::vector<std::vector<unsigned char>>& decoded)
{
    array_ptr a = embedded_host::create_array(p.class_id, p.height, p.width);
    const std::size_t element = embedded_host::element_size(p.class_id);
    auto* data = static_cast<unsigned char*>(mxGetData(a.get()));
    std::vector<unsigned char> unpacked(p.bits == 1 ? l.chunk_width : 0);
    for (uint64_t k = 0; k < l.chunks; ++k) {
        const uint32_t x0 = static_cast<uint32_t>((k % l.across) * l.chunk_width);
        const uint32_t y0 = static_cast<uint32_t>((k / l.across) * l.chunk_height);
        const uint32_t w = std::min(l.chunk_width, p.width - x0), h = std::min(l.chunk_height, p.height - y0);
        for (uint32_t y = 0; y < h; ++y) {
            const unsigned char* row = decoded[k].data() + y * l.row_bytes;
            if (p.bits == 1) {
                for (uint32_t x = 0; x < w; ++x) unpacked[x] = (row[x / 8] >> (7 - x % 8)) & 1;
                row = unpacked.data();
            }
            scatter_row(row, w, element, x0, y0 + y, p.height, data);
        }
        std::vector<unsigned char>().swap(decoded[k]);
    }
    return a;
}

// The page libtiff has current, as an M x N array.
array_ptr read_page(const std::string& file, TIFF* t, tiff_diagnostics& d, uint64_t max_pixels, bool bilevel_as_logical)
{
    const page_shape p = check_page(file, t, max_pixels, bilevel_as_logical);
    const page_layout l = layout_of(file, t, p);
    check_declared_sizes(file, p, l, max_pixels);
    std::vector<std::vector<unsigned char>> decoded;
    for (uint64_t k = 0; k < l.chunks; ++k) {
        // Tiles are whole even at the image's edge; the last strip holds only the rows left.
        const uint64_t rows_in =
            l.tiled ? l.chunk_height : std::min<uint64_t>(l.chunk_height, p.height - (k / l.across) * l.chunk_height);
        decoded.push_back(decode_chunk(file, t, d, l.tiled, static_cast<uint32_t>(k), l.row_bytes * rows_in));
    }
    return assemble(p, l, decoded);
}

// The resolution tags of the current page. Only values libtiff would write
// again are kept: a resolution that is not a positive number says nothing.
pixel_resolution resolution_of(TIFF* t)
{
    pixel_resolution r;
    float x = 0, y = 0;
    uint16_t unit = 0;
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) && std::isfinite(x) && x > 0) r.x = x;
    if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) && std::isfinite(y) && y > 0) r.y = y;
    if (TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit) && unit >= RESUNIT_NONE && unit <= RESUNIT_CENTIMETER)
        r.unit = unit;
    return r;
}

// Page 1's description, kept when it is ImageJ's or OME-XML.
void read_description(TIFF* t, image_metadata& metadata)
{
    const char* text = nullptr;
    if (!TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &text) || text == nullptr) return;
    const std::string description(text);
    if (imagej_description::is_imagej(description)) {
        metadata.imagej = description;
    } else if (ome_description::is_ome(description)) {
        metadata.ome_xml = description;
    }
}

void write_resolution(TIFF* t, const pixel_resolution& r)
{
    if (r.x) TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<double>(*r.x));
    if (r.y) TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<double>(*r.y));
    if (r.unit) TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, *r.unit);
}

// Page 1's description for `pages` written as `file`: the input's ImageJ or
// OME-XML description fitted to them, or none.
std::string description_for(const image_metadata& metadata, const std::vector<const mxArray*>& pages,
                            const std::string& file)
{
    if (pages.empty()) return "";
    std::string imagej = imagej_description::fitted(metadata.imagej, pages.size());
    if (!imagej.empty()) return imagej;
    return ome_description::fitted(metadata.ome_xml, mxGetClassID(pages[0]), pages.size(),
                                   std::filesystem::path(file).filename().string());
}

}  // namespace

image read_tiff(const std::string& file, uint64_t max_pixels, bool all_pages, bool bilevel_as_logical)
{
    check_regular_file(file);
    struct stat st {};
    const uint64_t file_bytes = stat(file.c_str(), &st) == 0 ? std::max<uint64_t>(1, static_cast<uint64_t>(st.st_size)) : 0;
    tiff_diagnostics d;
    tiff_ptr t = open_tiff(file, -1, "r", d, file_bytes);
    if (!t) fail(file, "not a TIFF file, or a damaged one" + libtiff_says(d));
    const tdir_t pages = TIFFNumberOfDirectories(t.get());
    if (d.error) fail(file, "damaged page list" + libtiff_says(d));
    if (pages > 1 && !all_pages) {
        fail(file, std::to_string(pages) + " pages; a label image is one 2-D page (give --each-page to treat each page as an image of its own)");
    }
    image out;
    bool resolved = false;
    for (tdir_t k = 0; k < pages; ++k) {
        if (!TIFFSetDirectory(t.get(), k) || d.error) fail(file, "damaged page " + std::to_string(k + 1) + libtiff_says(d));
        const std::string where = pages > 1 ? file + " page " + std::to_string(k + 1) : file;
        try {
            out.pages.push_back(read_page(file, t.get(), d, max_pixels, bilevel_as_logical));
        } catch (const shape_error& e) {
            if (pages == 1) throw;
            throw shape_error(where, e.size, e.pages, std::string(e.what()).substr(one_line(file).size() + 2));
        } catch (const file_error& e) {
            if (pages == 1) throw;
            throw file_error(where + std::string(e.what()).substr(one_line(file).size()));
        }
        out.metadata.resolutions.push_back(resolution_of(t.get()));
        resolved = resolved || !out.metadata.resolutions.back().empty();
        if (k == 0) read_description(t.get(), out.metadata);
    }
    if (!resolved) out.metadata.resolutions.clear();
    return out;
}

namespace {

struct sample_type {
    uint16_t bits = 0;  // 0: no TIFF sample holds the class
    uint16_t format = SAMPLEFORMAT_UINT;
};

// The TIFF sample of an element class: its bits, and whether it is an
// unsigned or signed integer or a float. Logical arrays are written as
// uint8 0 and 1; int64 and uint64, which no label image reaches a writer
// as, are not written.
sample_type sample_type_of(mxClassID class_id)
{
    if (class_id == mxLOGICAL_CLASS) return {8, SAMPLEFORMAT_UINT};
    return embedded_host::visit_label_class(
        class_id,
        [](auto type) -> sample_type {
            using T = typename decltype(type)::type;
            const uint16_t format = std::is_floating_point_v<T> ? SAMPLEFORMAT_IEEEFP
                                    : std::is_signed_v<T>       ? SAMPLEFORMAT_INT
                                                                : SAMPLEFORMAT_UINT;
            return {static_cast<uint16_t>(8 * sizeof(T)), format};
        },
        [] { return sample_type{}; });
}

}  // namespace

void write_tiff_pages(staged_file& out, const std::vector<const mxArray*>& pages, const image_metadata& metadata)
{
    const std::string& file = out.target();
    const std::string description = description_for(metadata, pages, file);
    tiff_diagnostics d;
    tiff_ptr t = open_tiff(out.path(), out.duplicate_descriptor(), "w", d);
    if (!t) fail(file, "cannot write" + libtiff_says(d));
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const mxArray* a = pages[k];
        const mxClassID class_id = mxGetClassID(a);
        const sample_type sample = sample_type_of(class_id);
        if (sample.bits == 0) fail(file, "this element class cannot be written as TIFF");
        const uint16_t bits = sample.bits, sample_format = sample.format;
        const auto height = static_cast<uint32_t>(mxGetM(a));
        const auto width = static_cast<uint32_t>(mxGetN(a));
        TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(t.get(), TIFFTAG_SAMPLEFORMAT, sample_format);
        TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t.get(), TIFFTAG_COMPRESSION,
                     TIFFIsCODECConfigured(COMPRESSION_ADOBE_DEFLATE) ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
        TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t.get(), 0));
        if (pages.size() > 1) {
            TIFFSetField(t.get(), TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(t.get(), TIFFTAG_PAGENUMBER, static_cast<uint16_t>(k), static_cast<uint16_t>(pages.size()));
        }
        if (k < metadata.resolutions.size()) write_resolution(t.get(), metadata.resolutions[k]);
        if (k == 0 && !description.empty()) TIFFSetField(t.get(), TIFFTAG_IMAGEDESCRIPTION, description.c_str());
        const std::size_t element = embedded_host::element_size(class_id);
        std::vector<unsigned char> row(static_cast<std::size_t>(width) * element);
        const auto* data = static_cast<const unsigned char*>(mxGetData(a));
        for (uint32_t y = 0; y < height; ++y) {
            gather_row(data, width, element, y, height, row.data());
            if (TIFFWriteScanline(t.get(), row.data(), y, 0) < 0 || d.error) fail(file, "cannot write" + libtiff_says(d));
        }
        if (!TIFFWriteDirectory(t.get()) || d.error) fail(file, "cannot write" + libtiff_says(d));
    }
    // Closing flushes what is buffered: a full disk may show only here.
    TIFFFlush(t.get());
    if (d.error) fail(file, "cannot write" + libtiff_says(d));
    t.reset();
    if (d.error) fail(file, "cannot write" + libtiff_says(d));
}

}  // namespace labelmex::files
