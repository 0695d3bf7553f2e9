/*
 * Reads grey images from TIFF, PNG and MAT files into column-major arrays and writes such arrays
 * back, choosing the format by the file's extension. read_array and write_array pick a reader or
 * writer through format_of; TIFF and PNG rows are transposed on the way, while MAT data is already
 * column-major and is copied or handed over whole. Failures end in a file_error whose text starts
 * with the file. The writers build their output in a staged_file and commit it after the library
 * handle is closed, so a failed write leaves an existing target as it was. The last libtiff
 * message is kept in one global string, which open_tiff clears.
 */
#include "image_files.h"

#include <matio.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "interrupt.h"

namespace image_files {
namespace {

using embedded_host::array_ptr;

const uint64_t max_pixels = INT32_MAX;  // what the plug-ins can index

// "FILE.mat:NAME" names a variable; anything else is a plain path.
struct mat_location {
    std::string file;
    // Empty when the location names none: read_mat then takes the file's single variable, and
    // write_mat the name its caller passed.
    std::string variable;
};

// Splits at the last ".mat:", keeping the extension with the file and dropping the colon. For
// "a.mat:L" the match is at 1, so the file is the first 5 characters, "a.mat", and the variable
// starts at 6, "L". "a.mat:" gives an empty variable, the same as plain "a.mat".
mat_location split_location(const std::string& location)
{
    const std::size_t pos = location.rfind(".mat:");
    if (pos != std::string::npos) return {location.substr(0, pos + 4), location.substr(pos + 5)};
    return {location, ""};
}

// The lower-case text after the last dot of the file name, or nothing when there is none. A dot
// before the last slash belongs to a folder: in "run.2/image" the dot is at 3 and the slash at 5,
// so the result is empty.
std::string extension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, so each byte is taken as unsigned
    // char first; bytes of a UTF-8 name may be negative as plain char.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

// Declared noreturn so that functions such as tiff_class may end in a call to it without returning
// a value.
[[noreturn]] void fail(const std::string& file, const std::string& why) { throw file_error(file + ": " + why); }

// Run before a library opens the file, so that a missing file, a folder or a lack of permission is
// reported with the system's own reason rather than as a damaged image.
void check_readable(const std::string& file)
{
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) fail(file, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) fail(file, "is a folder, not a file");
    if (access(file.c_str(), R_OK) != 0) fail(file, std::strerror(errno));
}

// Must pass before an array is created from sizes a file declares. The product is taken in 64
// bits, where two 32-bit sizes cannot wrap: 46340 x 46340 is 2147395600 and passes, 46341 x 46341
// is 2147488281 and is refused.
void check_dimensions(const std::string& file, uint64_t rows, uint64_t cols)
{
    if (rows == 0 || cols == 0) fail(file, "the image is empty");
    if (rows * cols > max_pixels) {
        fail(file, "dimensions " + std::to_string(rows) + " x " + std::to_string(cols) +
                       " too large (at most 2147483647 pixels)");
    }
}

// Element k of row y goes to column-major index k * rows + y.
void scatter_row(const unsigned char* row, std::size_t width, std::size_t element, std::size_t y,
                 std::size_t rows, unsigned char* data)
{
    // With 3 rows, the element at x = 2 of row y = 1 lands at index 2 * 3 + 1 = 7. Copying bytes
    // serves every element size and asks no alignment of the row buffer.
    for (std::size_t x = 0; x < width; ++x) {
        std::memcpy(data + (x * rows + y) * element, row + x * element, element);
    }
}

// The inverse of scatter_row: collects row y from column-major data into consecutive elements.
// Both must use the same index formula, or an image would not survive being written and read
// again.
void gather_row(const unsigned char* data, std::size_t width, std::size_t element, std::size_t y, std::size_t rows,
                unsigned char* row)
{
    for (std::size_t x = 0; x < width; ++x) {
        std::memcpy(row + x * element, data + (x * rows + y) * element, element);
    }
}

// A temporary file beside the target, renamed into place by commit();
// removed when the write fails.
class staged_file {
public:
    // The temporary file goes in the target's own folder because rename cannot cross file systems.
    // For "out/a.tif" the pattern is "out/.a.tif.partial-XXXXXX"; a target without a slash uses
    // the current folder.
    explicit staged_file(const std::string& target) : target_(target)
    {
        const std::size_t slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        std::string name = dir + "/." + base + ".partial-XXXXXX";
        // mkstemp overwrites the six X's in place, so it needs a writable, null-terminated copy of
        // the name.
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        const int fd = mkstemp(buffer.data());
        if (fd < 0) fail(target, std::string("cannot write: ") + std::strerror(errno));
        // Creating the file reserves the name; the writers open it again by path through their own
        // library.
        close(fd);
        path_ = buffer.data();
        interrupted_ = std::make_unique<interrupt::staged_path>(path_);
    }
    ~staged_file()
    {
        // Also runs while an exception unwinds, which is how a failed write is cleaned up. After a
        // commit the file has moved to the target's name and nothing is left to remove.
        if (!committed_) unlink(path_.c_str());
    }
    // A copy would hold the same path, and the first of the two to be destroyed would remove the
    // file under the other.
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;
    const std::string& path() const { return path_; }
    // Call this once the writing library has closed the file. The rename replaces an existing
    // target in one step, so a reader sees the old file or the new one, not a partial one. If it
    // fails, committed_ stays false and the destructor removes the temporary file.
    void commit()
    {
        // mkstemp creates the file readable by its owner alone; without this the finished image
        // would keep that mode.
        chmod(path_.c_str(), 0644);
        if (std::rename(path_.c_str(), target_.c_str()) != 0) fail(target_, std::string("cannot write: ") + std::strerror(errno));
        committed_ = true;
    }

private:
    std::string target_;
    std::string path_;
    bool committed_ = false;
    std::unique_ptr<interrupt::staged_path> interrupted_;  // removes the file on Ctrl-C
};

// ---- TIFF ------------------------------------------------------------------

std::string tiff_message;

// libtiff's classic error handlers are process-wide and get no user pointer, so the text goes to a
// global. A later error replaces an earlier one, and text beyond 511 characters is cut off.
void on_tiff_error(const char*, const char* fmt, va_list ap)
{
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    tiff_message = buffer;
}

// An empty handler keeps libtiff from printing warnings to stderr; they do not affect the result
// here.
void on_tiff_warning(const char*, const char*, va_list) {}

struct tiff_closer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using tiff_ptr = std::unique_ptr<TIFF, tiff_closer>;

// The handlers are set before opening so that an error in TIFFOpen itself is recorded, and the
// message is cleared so that one from an earlier file is not reported for this one. The result is
// null when opening fails, which callers must check.
tiff_ptr open_tiff(const std::string& path, const char* mode)
{
    TIFFSetErrorHandler(on_tiff_error);
    TIFFSetWarningHandler(on_tiff_warning);
    tiff_message.clear();
    return tiff_ptr(TIFFOpen(path.c_str(), mode));
}

// Maps a sample's width and format to an element class, or fails. One-bit samples become uint8
// because read_tiff_row unpacks them to a byte each. Pairs outside the table, such as 64-bit
// integers or 16-bit floats, reach the failure at the end, which names the width and kind found.
mxClassID tiff_class(const std::string& file, uint16_t bits, uint16_t sample_format)
{
    const bool is_int = sample_format == SAMPLEFORMAT_INT;
    const bool is_uint = sample_format == SAMPLEFORMAT_UINT;
    const bool is_float = sample_format == SAMPLEFORMAT_IEEEFP;
    if (bits == 1 && is_uint) return mxUINT8_CLASS;
    if (bits == 8 && (is_int || is_uint)) return is_int ? mxINT8_CLASS : mxUINT8_CLASS;
    if (bits == 16 && (is_int || is_uint)) return is_int ? mxINT16_CLASS : mxUINT16_CLASS;
    if (bits == 32 && (is_int || is_uint)) return is_int ? mxINT32_CLASS : mxUINT32_CLASS;
    if (bits == 32 && is_float) return mxSINGLE_CLASS;
    if (bits == 64 && is_float) return mxDOUBLE_CLASS;
    const char* kind = is_int ? "signed integer" : is_uint ? "unsigned integer" : is_float ? "floating-point" : "complex or unknown";
    fail(file, "unsupported sample format (" + std::to_string(bits) + "-bit " + kind +
                   "); supported: 1, 8, 16 and 32-bit integers, 32 and 64-bit floats");
}

// Row y of the image into `row` (width elements of `element` bytes).
void read_tiff_row(const std::string& file, TIFF* t, uint32_t y, uint32_t width, uint16_t bits,
                   std::vector<unsigned char>& scanline, unsigned char* row)
{
    // Rows must be asked for from the top down, as read_tiff does: within a compressed strip
    // libtiff decodes in sequence and cannot freely jump back.
    if (TIFFReadScanline(t, scanline.data(), y, 0) < 0) fail(file, "truncated or corrupt image data (" + tiff_message + ")");
    if (bits == 1) {
        // The leftmost pixel is the highest bit of its byte. Pixel x = 10 is in byte 1, shifted
        // right by 7 - 2 = 5. The results are 0 and 1, not 0 and 255.
        for (uint32_t x = 0; x < width; ++x) row[x] = (scanline[x / 8] >> (7 - x % 8)) & 1;
    } else {
        std::memcpy(row, scanline.data(), static_cast<std::size_t>(width) * (bits / 8));
    }
}

// Checks the header in full before allocating the array, then takes one scanline at a time through
// read_tiff_row and scatter_row.
array_ptr read_tiff(const std::string& file)
{
    check_readable(file);
    tiff_ptr t = open_tiff(file, "r");
    if (!t) fail(file, "not a TIFF file, or a damaged one (" + tiff_message + ")");
    // A missing width or height tag leaves its zero here, which check_dimensions then refuses as
    // an empty image.
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 1, sample_format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLEFORMAT, &sample_format);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    // Tested before the channel count so that an RGB image is called a colour image, not one of 3
    // channels. A palette image has one sample a pixel and would pass the channel test, its
    // indices then being taken for grey values.
    if (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_YCBCR ||
        photometric == PHOTOMETRIC_SEPARATED || photometric == PHOTOMETRIC_CIELAB) {
        fail(file, "a colour image; only grey images are supported");
    }
    if (samples != 1) fail(file, std::to_string(samples) + " channels; only one-channel (grey) images are supported");
    const mxClassID class_id = tiff_class(file, bits, sample_format);
    check_dimensions(file, height, width);
    // TIFFReadScanline works on strips and cannot read tiles.
    if (TIFFIsTiled(t.get())) fail(file, "a tiled TIFF; only strip TIFFs are supported");

    array_ptr a = embedded_host::create_array(class_id, height, width);
    const std::size_t element = embedded_host::element_size(class_id);
    // This buffer holds a row as the file packs it, while `row` holds whole elements: a 1-bit row
    // of 10 pixels takes 2 bytes here and 10 there.
    std::vector<unsigned char> scanline(static_cast<std::size_t>(TIFFScanlineSize(t.get())));
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * element);
    auto* data = static_cast<unsigned char*>(mxGetData(a.get()));
    for (uint32_t y = 0; y < height; ++y) {
        read_tiff_row(file, t.get(), y, width, bits, scanline, row.data());
        scatter_row(row.data(), width, element, y, height, data);
    }
    return a;
}

// Writes one page of strips. The class is checked before the staged file is made, so an
// unsupported one leaves nothing on disk.
void write_tiff(const std::string& file, const mxArray* a)
{
    mxClassID class_id = mxGetClassID(a);
    uint16_t bits = 0, sample_format = SAMPLEFORMAT_UINT;
    switch (class_id) {
    // Logical values are stored as bytes 0 and 1; read_tiff gives them back as uint8, since the
    // file does not record that they were logical.
    case mxLOGICAL_CLASS:
    case mxUINT8_CLASS: bits = 8; break;
    case mxINT8_CLASS: bits = 8; sample_format = SAMPLEFORMAT_INT; break;
    case mxUINT16_CLASS: bits = 16; break;
    case mxINT16_CLASS: bits = 16; sample_format = SAMPLEFORMAT_INT; break;
    case mxUINT32_CLASS: bits = 32; break;
    case mxINT32_CLASS: bits = 32; sample_format = SAMPLEFORMAT_INT; break;
    case mxSINGLE_CLASS: bits = 32; sample_format = SAMPLEFORMAT_IEEEFP; break;
    case mxDOUBLE_CLASS: bits = 64; sample_format = SAMPLEFORMAT_IEEEFP; break;
    default: fail(file, "this element class cannot be written as TIFF");
    }
    const auto height = static_cast<uint32_t>(mxGetM(a));
    const auto width = static_cast<uint32_t>(mxGetN(a));
    staged_file staged(file);
    {
        // The handle lives in this inner block so that it is closed, and its buffered data written
        // out, before commit renames the file.
        tiff_ptr t = open_tiff(staged.path(), "w");
        if (!t) fail(file, "cannot write (" + tiff_message + ")");
        TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(t.get(), TIFFTAG_SAMPLEFORMAT, sample_format);
        TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t.get(), TIFFTAG_COMPRESSION,
                     TIFFIsCODECConfigured(COMPRESSION_ADOBE_DEFLATE) ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
        // libtiff works the default out from the scanline size, so the width and sample tags must
        // already be set.
        TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t.get(), 0));
        const std::size_t element = embedded_host::element_size(class_id);
        std::vector<unsigned char> row(static_cast<std::size_t>(width) * element);
        const auto* data = static_cast<const unsigned char*>(mxGetData(a));
        for (uint32_t y = 0; y < height; ++y) {
            gather_row(data, width, element, y, height, row.data());
            if (TIFFWriteScanline(t.get(), row.data(), y, 0) < 0) fail(file, "cannot write (" + tiff_message + ")");
        }
        // Called explicitly because it reports failure; TIFFClose would write a pending directory
        // too, but returns nothing.
        if (!TIFFWriteDirectory(t.get())) fail(file, "cannot write (" + tiff_message + ")");
    }
    staged.commit();
}

// ---- PNG -------------------------------------------------------------------

// libpng reports errors by longjmp; everything the jump must not lose lives
// in this heap object, reached through a pointer that is never changed.
struct png_session {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    // A fixed array, so that storing the text just before the jump allocates nothing.
    char message[256] = {};
    std::vector<unsigned char> pixels;
    // Points into `pixels` when reading, so `pixels` must have its final size before these are
    // set.
    std::vector<png_bytep> rows;
    ~png_session()
    {
        // Covers the paths that end in an exception. write_png_rows closes the file itself and
        // resets the pointer, so that it is not closed twice.
        if (file != nullptr) std::fclose(file);
    }
};

// libpng requires that an error handler does not return. The session given at creation comes back
// through the error pointer; its message is filled in first, then control jumps to the setjmp of
// the reader or writer.
void on_png_error(png_structp png, png_const_charp message)
{
    auto* s = static_cast<png_session*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

array_ptr read_png(const std::string& file)
{
    check_readable(file);
    const std::unique_ptr<png_session> s(new png_session);
    s->file = std::fopen(file.c_str(), "rb");
    if (s->file == nullptr) fail(file, std::strerror(errno));
    unsigned char signature[8] = {};
    // These 8 bytes are now consumed, which is why png_set_sig_bytes must tell libpng to go on
    // after them.
    if (std::fread(signature, 1, 8, s->file) != 8 || png_sig_cmp(signature, 0, 8) != 0) fail(file, "not a PNG file");
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s.get(), on_png_error, on_png_warning);
    s->info = png_create_info_struct(s->png);
    png_session* const session = s.get();
    // A libpng error after this point comes back here with a non-zero value. The libpng structures
    // are released first, because fail throws and the session's destructor closes just the file.
    if (setjmp(png_jmpbuf(session->png))) {
        png_destroy_read_struct(&session->png, &session->info, nullptr);
        fail(file, std::string("truncated or corrupt PNG (") + session->message + ")");
    }
    png_init_io(session->png, session->file);
    png_set_sig_bytes(session->png, 8);
    png_read_info(session->png, session->info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(session->png, session->info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    // The reason is collected first so that the libpng structures are released in one place before
    // fail throws. Palette images carry the colour bit and are refused with the RGB ones.
    const char* refusal = nullptr;
    if (colour == PNG_COLOR_TYPE_GRAY_ALPHA) refusal = "2 channels (grey and alpha); only one-channel (grey) images are supported";
    if (colour & PNG_COLOR_MASK_COLOR) refusal = "a colour image; only grey images are supported";
    if (refusal == nullptr && static_cast<uint64_t>(width) * height > max_pixels) refusal = "dimensions too large (at most 2147483647 pixels)";
    if (refusal != nullptr) {
        png_destroy_read_struct(&session->png, &session->info, nullptr);
        fail(file, refusal);
    }
    // This scales as well as widens: a 1-bit 1 becomes 255 and a 2-bit 1 becomes 85, whereas
    // read_tiff keeps 1-bit samples as 0 and 1.
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(session->png);
    // PNG stores 16-bit samples high byte first; the swap gives the low-byte-first order of
    // little-endian hosts.
    if (depth == 16) png_set_swap(session->png);
    // Has to be requested before the info update. png_read_image then runs all the passes itself,
    // so the returned pass count is not needed.
    png_set_interlace_handling(session->png);
    // Applies the transformations above to the row size. Without it, png_get_rowbytes would give
    // the packed size: 2 bytes instead of 10 for a 1-bit row of 10 pixels.
    png_read_update_info(session->png, session->info);
    const std::size_t element = depth == 16 ? 2 : 1;
    const std::size_t stride = png_get_rowbytes(session->png, session->info);
    session->pixels.resize(stride * height);
    session->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) session->rows[y] = session->pixels.data() + y * stride;
    png_read_image(session->png, session->rows.data());
    // Reads on to the end chunk, so a file cut off after its last pixel row still fails.
    png_read_end(session->png, nullptr);
    // The pixels belong to the session, not to libpng, and stay valid. Creating the array after
    // this means no libpng error can jump past its destructor.
    png_destroy_read_struct(&session->png, &session->info, nullptr);

    array_ptr a = embedded_host::create_array(depth == 16 ? mxUINT16_CLASS : mxUINT8_CLASS, height, width);
    auto* data = static_cast<unsigned char*>(mxGetData(a.get()));
    for (png_uint_32 y = 0; y < height; ++y) scatter_row(session->rows[y], width, element, y, height, data);
    return a;
}

// The rows of a grey PNG: 8-bit, or 16-bit in host order.
void write_png_rows(const std::string& file, const std::string& path, uint32_t width, uint32_t height, int depth,
                    const std::vector<png_bytep>& rows)
{
    // `path` is the staged file that is opened, while messages name `file`, the target the user
    // asked for.
    const std::unique_ptr<png_session> s(new png_session);
    s->file = std::fopen(path.c_str(), "wb");
    if (s->file == nullptr) fail(file, std::string("cannot write: ") + std::strerror(errno));
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s.get(), on_png_error, on_png_warning);
    s->info = png_create_info_struct(s->png);
    png_session* const session = s.get();
    if (setjmp(png_jmpbuf(session->png))) {
        png_destroy_write_struct(&session->png, &session->info);
        fail(file, std::string("cannot write (") + session->message + ")");
    }
    png_init_io(session->png, session->file);
    png_set_IHDR(session->png, session->info, width, height, depth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(session->png, session->info);
    // For writing, libpng wants the swap set after png_write_info and before the first row.
    if (depth == 16) png_set_swap(session->png);
    png_write_image(session->png, const_cast<png_bytepp>(rows.data()));
    png_write_end(session->png, nullptr);
    png_destroy_write_struct(&session->png, &session->info);
    // Closing flushes the last buffered bytes, so a full disk may show up here and the result must
    // be checked. The pointer is cleared on both outcomes because the stream is gone even when
    // fclose fails.
    if (std::fclose(session->file) != 0) {
        session->file = nullptr;
        fail(file, std::string("cannot write: ") + std::strerror(errno));
    }
    session->file = nullptr;
}

// Converts the whole array to row order before the staged file is made, so a refused class or
// label leaves no temporary file behind.
void write_png(const std::string& file, const mxArray* a)
{
    const std::size_t height = mxGetM(a), width = mxGetN(a), count = height * width;
    const mxClassID class_id = mxGetClassID(a);
    int depth = 0;
    std::vector<unsigned char> pixels;
    if (class_id == mxUINT8_CLASS || class_id == mxLOGICAL_CLASS) {
        depth = 8;
        pixels.resize(count);
        const auto* d = static_cast<const unsigned char*>(mxGetData(a));
        for (std::size_t i = 0; i < count; ++i) {
            // i runs down the columns: its row is i % height and its column i / height. With
            // height 2 and width 3, i = 3 is row 1, column 1, and goes to 1 * 3 + 1 = 4. Logical
            // true is written as 255, so it reads back as uint8 255, not 1.
            pixels[(i % height) * width + i / height] = class_id == mxLOGICAL_CLASS ? (d[i] ? 255 : 0) : d[i];
        }
    } else if (class_id == mxUINT16_CLASS || class_id == mxINT32_CLASS) {
        depth = 16;
        pixels.resize(2 * count);
        auto* p = reinterpret_cast<uint16_t*>(pixels.data());
        for (std::size_t i = 0; i < count; ++i) {
            int64_t v = class_id == mxUINT16_CLASS ? static_cast<const uint16_t*>(mxGetData(a))[i]
                                                   : static_cast<const int32_t*>(mxGetData(a))[i];
            // Checked before narrowing, which would wrap: -1 would turn into 65535 and 65536 into
            // 0, the background or another label.
            if (v < 0 || v > 65535) fail(file, "labels outside 0..65535 do not fit a 16-bit PNG; write a TIFF (.tif) or a .mat file");
            p[(i % height) * width + i / height] = static_cast<uint16_t>(v);
        }
    } else {
        fail(file, "a PNG holds only 8 or 16-bit grey integers; write a TIFF (.tif) or a .mat file");
    }
    std::vector<png_bytep> rows(height);
    // Rows are contiguous: a 16-bit image 3 pixels wide has rows 3 * 2 = 6 bytes apart.
    for (std::size_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * width * (depth / 8);
    staged_file staged(file);
    write_png_rows(file, staged.path(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), depth, rows);
    staged.commit();
}

// ---- MAT -------------------------------------------------------------------

struct mat_closer {
    void operator()(mat_t* m) const { Mat_Close(m); }
};
struct var_freer {
    void operator()(matvar_t* v) const { Mat_VarFree(v); }
};
using mat_ptr = std::unique_ptr<mat_t, mat_closer>;
using var_ptr = std::unique_ptr<matvar_t, var_freer>;

// The logical flag is looked at first because a logical array is stored with an integer class, as
// write_mat does with uint8. Structures, cells and other kinds become unknown, which read_mat
// refuses.
mxClassID mat_class(const matvar_t* v)
{
    if (v->isLogical) return mxLOGICAL_CLASS;
    switch (v->class_type) {
    case MAT_C_DOUBLE: return mxDOUBLE_CLASS;
    case MAT_C_SINGLE: return mxSINGLE_CLASS;
    case MAT_C_INT8: return mxINT8_CLASS;
    case MAT_C_UINT8: return mxUINT8_CLASS;
    case MAT_C_INT16: return mxINT16_CLASS;
    case MAT_C_UINT16: return mxUINT16_CLASS;
    case MAT_C_INT32: return mxINT32_CLASS;
    case MAT_C_UINT32: return mxUINT32_CLASS;
    case MAT_C_INT64: return mxINT64_CLASS;
    case MAT_C_UINT64: return mxUINT64_CLASS;
    case MAT_C_CHAR: return mxCHAR_CLASS;
    default: return mxUNKNOWN_CLASS;
    }
}

// Finds the name to read when the location gives none. It walks the variables' headers without
// loading their data, frees each one, and rewinds so that the file can be read from the start
// again. Several variables are an error listing them all, rather than a silent choice of the
// first.
std::string only_variable(const std::string& file, mat_t* mat)
{
    std::vector<std::string> names;
    while (matvar_t* info = Mat_VarReadNextInfo(mat)) {
        if (info->name != nullptr) names.emplace_back(info->name);
        Mat_VarFree(info);
    }
    Mat_Rewind(mat);
    if (names.empty()) fail(file, "holds no variable");
    if (names.size() > 1) {
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
        fail(file, "holds several variables (" + list + "); name one as " + file + ":NAME");
    }
    return names[0];
}

array_ptr read_mat(const std::string& location)
{
    const mat_location s = split_location(location);
    check_readable(s.file);
    mat_ptr mat(Mat_Open(s.file.c_str(), MAT_ACC_RDONLY));
    if (!mat) fail(s.file, "not a readable .mat file");
    const std::string name = s.variable.empty() ? only_variable(s.file, mat.get()) : s.variable;
    var_ptr v(Mat_VarRead(mat.get(), name.c_str()));
    if (!v) fail(s.file, "no readable variable " + name);
    const std::string where = s.file + ":" + name;
    // Must come before dims[0] and dims[1] are used, which exist for certain only once the rank is
    // known to be 2.
    if (v->rank != 2) fail(where, std::to_string(v->rank) + " dimensions; label images are 2-D");
    // Passes on the size and the fact of being sparse, but none of the stored values. It has to
    // precede mat_class, which maps sparse variables to unknown.
    if (v->class_type == MAT_C_SPARSE) return embedded_host::create_sparse(mxDOUBLE_CLASS, v->dims[0], v->dims[1]);
    const mxClassID class_id = mat_class(v.get());
    if (class_id == mxUNKNOWN_CLASS) fail(where, "not a numeric or logical array");
    const std::size_t rows = v->dims[0], cols = v->dims[1];
    // Returned before check_dimensions, which fails on a zero size: an empty variable is a valid
    // result here, unlike an empty TIFF.
    if (rows * cols == 0) return embedded_host::create_array(class_id, rows, cols);
    check_dimensions(where, rows, cols);
    const std::size_t bytes = rows * cols * embedded_host::element_size(class_id);
    // The copy below trusts the element size of the class, so a variable stored with another size,
    // or without data, is refused first.
    if (v->data == nullptr || static_cast<std::size_t>(v->data_size) != embedded_host::element_size(class_id)) {
        fail(where, "unreadable data");
    }
    array_ptr a = embedded_host::create_array(class_id, rows, cols, v->isComplex ? mxCOMPLEX : mxREAL);
    // Complex arrays are refused by the plug-ins before their elements are
    // read; the real part is kept for what it is worth.
    const void* real = v->isComplex ? static_cast<mat_complex_split_t*>(v->data)->Re : v->data;
    // Both sides are column-major, so no transposing is needed. `bytes` covers one part, so an
    // imaginary part is not copied.
    std::memcpy(mxGetData(a.get()), real, bytes);
    return a;
}

// Writes a file with a single variable, named by the location when it has a name and by `variable`
// otherwise: "a.mat:L" stores L whatever the caller passed.
void write_mat(const std::string& location, const mxArray* a, const std::string& variable)
{
    const mat_location s = split_location(location);
    const std::string name = s.variable.empty() ? variable : s.variable;
    matio_classes class_type = MAT_C_EMPTY;
    matio_types data_type = MAT_T_UNKNOWN;
    // The matio variable borrows the array's data, so freeing it leaves the array intact, and the
    // array must outlive the write.
    int flags = MAT_F_DONT_COPY_DATA;
    switch (mxGetClassID(a)) {
    case mxINT32_CLASS: class_type = MAT_C_INT32; data_type = MAT_T_INT32; break;
    case mxDOUBLE_CLASS: class_type = MAT_C_DOUBLE; data_type = MAT_T_DOUBLE; break;
    case mxSINGLE_CLASS: class_type = MAT_C_SINGLE; data_type = MAT_T_SINGLE; break;
    case mxINT8_CLASS: class_type = MAT_C_INT8; data_type = MAT_T_INT8; break;
    case mxUINT8_CLASS: class_type = MAT_C_UINT8; data_type = MAT_T_UINT8; break;
    case mxINT16_CLASS: class_type = MAT_C_INT16; data_type = MAT_T_INT16; break;
    case mxUINT16_CLASS: class_type = MAT_C_UINT16; data_type = MAT_T_UINT16; break;
    case mxUINT32_CLASS: class_type = MAT_C_UINT32; data_type = MAT_T_UINT32; break;
    // The flag is what lets mat_class restore the logical class on reading.
    case mxLOGICAL_CLASS: class_type = MAT_C_UINT8; data_type = MAT_T_UINT8; flags |= MAT_F_LOGICAL; break;
    default: fail(s.file, "this element class cannot be written as .mat");
    }
    std::size_t dims[2] = {mxGetM(a), mxGetN(a)};
    staged_file staged(s.file);
    {
        // Declared before the variable, so the variable is freed first and the file closed second,
        // both at the end of this block and before commit.
        mat_ptr mat(Mat_CreateVer(staged.path().c_str(), nullptr, MAT_FT_MAT5));
        if (!mat) fail(s.file, "cannot write");
        var_ptr v(Mat_VarCreate(name.c_str(), class_type, data_type, 2, dims, mxGetData(a), flags));
        if (!v || Mat_VarWrite(mat.get(), v.get(), MAT_COMPRESSION_ZLIB) != 0) fail(s.file, "cannot write variable " + name);
    }
    staged.commit();
}

}  // namespace

// The variable name is split off first; otherwise the extension of "a.mat:L" would be "mat:L" and
// match nothing. Capitals are accepted because extension lowers them.
format format_of(const std::string& path)
{
    const std::string e = extension(split_location(path).file);
    if (e == "tif" || e == "tiff") return format::tiff;
    if (e == "png") return format::png;
    if (e == "mat") return format::mat;
    throw file_error(path + ": unknown file type (use .tif, .png or .mat)");
}

// The default stands for .mat, since format_of returns one of three formats and throws for other
// names.
array_ptr read_array(const std::string& location)
{
    switch (format_of(location)) {
    case format::tiff: return read_tiff(location);
    case format::png: return read_png(location);
    default: return read_mat(location);
    }
}

// `variable` matters for .mat files alone; TIFF and PNG have no place for a name.
void write_array(const std::string& location, const mxArray* a, const std::string& variable)
{
    switch (format_of(location)) {
    case format::tiff: write_tiff(location, a); break;
    case format::png: write_png(location, a); break;
    default: write_mat(location, a, variable); break;
    }
}

}  // namespace image_files
