/*
 * Reads image pages out of MATLAB .mat files and writes pages into them, with libmatio decoding
 * and encoding. For a read, the container scan supplies the variable's class and dimensions,
 * refusals that rest on these come before matio opens the file, and the data is then cut into one
 * host array per page. For a write, matio puts the new variable alone into the staged file.
 * Variables to be kept are then copied behind it from the existing target as raw elements, never
 * decoded, and a second scan checks the result. The kept list must be made before the staged file
 * is written, and matio must have closed that file before anything is appended.
 */
#include "mat_files.h"

#include <matio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "file_error.h"
#include "mat_container.h"
#include "pixel_limit.h"

namespace labelmex::files {
namespace {

using embedded_host::array_ptr;

// unique_ptr calls a deleter for non-null pointers alone, so a failed open needs no test here. The
// result of Mat_Close is dropped, which suits reading; write_variable closes by hand because it
// needs that result.
struct mat_closer {
    void operator()(mat_t* m) const { Mat_Close(m); }
};
struct var_freer {
    void operator()(matvar_t* v) const { Mat_VarFree(v); }
};
using mat_ptr = std::unique_ptr<mat_t, mat_closer>;
using var_ptr = std::unique_ptr<matvar_t, var_freer>;

// MATLAB's class codes in the file, as host classes.
mxClassID host_class(const mat_variable& v)
{
    // The logical flag marks numeric data only: matio reads a char array
    // that carries it as a char array.
    if (v.class_code < 6 || v.class_code > 15) return mxUNKNOWN_CLASS;
    // The flag wins over the numeric code: code 9 with the flag is logical, without it uint8.
    // read_mat_pages later compares the element width matio delivers with the one of the class
    // chosen here.
    if (v.is_logical) return mxLOGICAL_CLASS;
    switch (v.class_code) {
    case 6: return mxDOUBLE_CLASS;
    case 7: return mxSINGLE_CLASS;
    case 8: return mxINT8_CLASS;
    case 9: return mxUINT8_CLASS;
    case 10: return mxINT16_CLASS;
    case 11: return mxUINT16_CLASS;
    case 12: return mxINT32_CLASS;
    case 13: return mxUINT32_CLASS;
    case 14: return mxINT64_CLASS;
    case 15: return mxUINT64_CLASS;
    default: return mxUNKNOWN_CLASS;
    }
}

// Words for the refusal in read_mat_pages, after host_class has found no host class. Code 5 does
// not get this far, since sparse arrays return earlier.
const char* kind_of(int class_code)
{
    switch (class_code) {
    case 1: return "a cell array";
    case 2: return "a struct";
    case 3: return "an object";
    case 4: return "a char array";
    default: return "not a numeric or logical array";
    }
}

// Joins the sizes for messages: {5, 7, 3} gives "5 x 7 x 3". The separator is left out while the
// string is still empty, that is, before the first size.
std::string shape(const std::vector<uint64_t>& dims)
{
    std::string s;
    for (uint64_t d : dims) s += (s.empty() ? "" : " x ") + std::to_string(d);
    return s;
}

// The result refers into `c.variables`, so the container must outlive it. An empty name is
// accepted when the file holds exactly one variable; otherwise the first variable of that exact
// name is taken.
const mat_variable& choose(const std::string& file, const mat_container& c, const std::string& name)
{
    if (c.variables.empty()) fail(file, "holds no variable");
    if (name.empty()) {
        if (c.variables.size() > 1) fail(file, "holds several variables (" + variable_names(c) + "); name one as " + file + ":NAME");
        return c.variables[0];
    }
    for (const mat_variable& v : c.variables) {
        if (v.name == name) return v;
    }
    fail(file, "no variable " + name + "; the file holds " + variable_names(c));
}

// Gives matio's class and sets the matching storage type. Logical pages are stored as uint8 with
// the logical flag added to whatever `flags` holds. MAT_C_EMPTY means "cannot be written" to
// write_variable; the 64-bit integer classes end there, although host_class accepts them for
// reading.
matio_classes matio_class(mxClassID class_id, matio_types& type, int& flags)
{
    switch (class_id) {
    case mxINT32_CLASS: type = MAT_T_INT32; return MAT_C_INT32;
    case mxDOUBLE_CLASS: type = MAT_T_DOUBLE; return MAT_C_DOUBLE;
    case mxSINGLE_CLASS: type = MAT_T_SINGLE; return MAT_C_SINGLE;
    case mxINT8_CLASS: type = MAT_T_INT8; return MAT_C_INT8;
    case mxUINT8_CLASS: type = MAT_T_UINT8; return MAT_C_UINT8;
    case mxINT16_CLASS: type = MAT_T_INT16; return MAT_C_INT16;
    case mxUINT16_CLASS: type = MAT_T_UINT16; return MAT_C_UINT16;
    case mxUINT32_CLASS: type = MAT_T_UINT32; return MAT_C_UINT32;
    case mxLOGICAL_CLASS: type = MAT_T_UINT8; flags |= MAT_F_LOGICAL; return MAT_C_UINT8;
    default: type = MAT_T_UNKNOWN; return MAT_C_EMPTY;
    }
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated. A result of 0 sets no errno and is reported as a full disk.
// With n = 0 nothing is written, which the padding in append_elements relies on.
void write_all(const std::string& file, int fd, const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) fail(file, std::string("cannot write: ") + std::strerror(k < 0 ? errno : ENOSPC));
        p += k;
        n -= static_cast<std::size_t>(k);
    }
}

// Copies the elements of `keep` from `from` to the end of descriptor `fd`.
void append_elements(const std::string& file, const std::string& from, const std::vector<mat_variable>& keep, int fd)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(from.c_str(), "rb"), std::fclose);
    if (!in) fail(from, std::strerror(errno));
    if (lseek(fd, 0, SEEK_END) < 0) fail(file, std::string("cannot write: ") + std::strerror(errno));
    std::vector<unsigned char> buffer(1 << 16);
    for (const mat_variable& v : keep) {
        if (fseeko(in.get(), static_cast<off_t>(v.offset), SEEK_SET) != 0) fail(from, std::strerror(errno));
        // Copies in pieces of at most 64 KiB, so memory stays bounded whatever a variable's size:
        // 150000 bytes go as 65536, 65536 and 18928.
        for (uint64_t left = v.length; left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, buffer.size()));
            // The scan found the whole element inside the file, so a short read means that the
            // file has shrunk since.
            if (std::fread(buffer.data(), 1, n, in.get()) != n) fail(from, "changed while being read");
            write_all(file, fd, buffer.data(), n);
            left -= n;
        }
        // An uncompressed element is padded to 8 bytes (the last one of a
        // file may have lost its padding).
        static const unsigned char zeros[8] = {};
        // A length of 20 gets (8 - 4) % 8 = 4 zeros; a length of 24 gets (8 - 0) % 8 = 0. Without
        // them the next element would not start on the 8-byte boundary where a reader looks for
        // it.
        if (!v.compressed) write_all(file, fd, zeros, static_cast<std::size_t>((8 - v.length % 8) % 8));
    }
}

}  // namespace

std::vector<array_ptr> read_mat_pages(const file_location& where, uint64_t max_pixels, bool all_pages)
{
    const std::string& file = where.file;
    const mat_container c = scan_mat_container(file);
    const mat_variable& v = choose(file, c, where.variable);
    const std::string at = file + ":" + v.name;
    // Trailing dimensions of 1 do not count, as for the plug-ins' arguments
    // (numpy writes a 5 x 7 x 1 array as it is; MATLAB would drop the 1).
    std::vector<uint64_t> dims = v.dims;
    while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
    // The elements of a sparse variable are not read: the array returned has its size and nothing
    // else.
    if (v.class_code == 5) {
        if (dims.size() != 2) fail(at, "a sparse array of " + std::to_string(dims.size()) + " dimensions");
        std::vector<array_ptr> sparse;
        sparse.push_back(embedded_host::create_sparse(mxDOUBLE_CLASS, dims[0], dims[1]));
        return sparse;
    }
    const mxClassID class_id = host_class(v);
    if (class_id == mxUNKNOWN_CLASS) fail(at, std::string(kind_of(v.class_code)) + ", not a numeric image");
    std::vector<array_ptr> out;
    // Tested ahead of the dimension count and the pixel limit, so a 0 x 5 x 3 variable comes back
    // as one empty array even without `all_pages`.
    if (std::find(dims.begin(), dims.end(), 0) != dims.end()) {
        // Empty, of any size: as it is, for the command's checks or the plug-in to refuse.
        out.push_back(embedded_host::create_array_nd(class_id, std::vector<std::size_t>(dims.begin(), dims.end()),
                                                     v.is_complex ? mxCOMPLEX : mxREAL));
        return out;
    }
    if (dims.size() > 3 || (dims.size() == 3 && !all_pages)) {
        throw shape_error(at, shape(dims), dims.size() == 3,
                          std::to_string(dims.size()) + " dimensions (" + shape(dims) + "); a label image is 2-D" +
                              (dims.size() == 3 ? " (give --each-page to treat each page as an image of its own)"
                                                : ""));
    }
    const uint64_t rows = dims[0], cols = dims[1], pages = dims.size() == 3 ? dims[2] : 1;
    // The limit applies to one page, not to the whole stack, and is checked before matio allocates
    // anything for the data.
    check_dimensions(at, rows, cols, max_pixels);

    // Declared before `read`, so that the variable is freed before the file is closed.
    mat_ptr mat(Mat_Open(file.c_str(), MAT_ACC_RDONLY));
    if (!mat) fail(file, "not a readable .mat file");
    var_ptr read(Mat_VarRead(mat.get(), v.name.c_str()));
    const std::size_t element = embedded_host::element_size(class_id);
    // data_size is matio's width of one element. The copies below compute their sizes from
    // `element`, so a narrower type in matio's buffer would make them run past its end.
    if (!read || read->data == nullptr || static_cast<std::size_t>(read->data_size) != element ||
        read->class_type == MAT_C_CHAR) {
        fail(at, "unreadable data");
    }
    // Complex arrays are refused by the plug-ins before their elements are
    // read; the real part is kept for what it is worth.
    const auto* real = static_cast<const unsigned char*>(v.is_complex ? static_cast<mat_complex_split_t*>(read->data)->Re
                                                                       : read->data);
    // MATLAB stores arrays column by column, with whole pages one after another. For 5 x 7 doubles
    // a page takes 35 * 8 = 280 bytes, and the page p = 2 starts at byte 560.
    const std::size_t page_bytes = static_cast<std::size_t>(rows * cols) * element;
    for (uint64_t p = 0; p < pages; ++p) {
        array_ptr a = embedded_host::create_array(class_id, rows, cols, v.is_complex ? mxCOMPLEX : mxREAL);
        std::memcpy(mxGetData(a.get()), real + p * page_bytes, page_bytes);
        out.push_back(std::move(a));
    }
    return out;
}

// Compares each later page with the first, so an empty list or a single page passes. Page numbers
// in the message count from 1.
void check_pages_of_one_size(const std::string& where, const std::vector<const mxArray*>& pages)
{
    const auto size = [](const mxArray* a) { return std::to_string(mxGetM(a)) + " x " + std::to_string(mxGetN(a)); };
    for (std::size_t k = 1; k < pages.size(); ++k) {
        if (mxGetM(pages[k]) == mxGetM(pages[0]) && mxGetN(pages[k]) == mxGetN(pages[0])) continue;
        fail(where + " page " + std::to_string(k + 1),
             size(pages[k]) + " pixels (rows x columns), but page 1 is " + size(pages[0]) +
                 "; the pages of one .mat variable must be the same size: write a TIFF (.tif)");
    }
}

namespace {

// The variables of the existing `file` that an append keeps: all but
// `variable`; refuses a file it cannot add to without loss.
std::vector<mat_variable> variables_kept(const std::string& file, const std::string& variable)
{
    std::vector<mat_variable> keep;
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return keep;
    mat_container old;
    try {
        old = scan_mat_container(file);
    } catch (const file_error& e) {
        // The scan's message starts with the file's name on one line and a two-character
        // separator. Both are cut off, as fail puts the name in front again; substr would throw if
        // the message were shorter than that.
        fail(file, "exists and cannot be read as a .mat file, so " + variable +
                       " cannot be added to it; not changed (" + std::string(e.what()).substr(one_line(file).size() + 2) +
                       ")");
    }
    // The kept elements are copied byte for byte under the new file's header, and that header
    // states one byte order for the whole file.
    if (!old.little_endian) {
        fail(file, "a big-endian .mat file; labelmex cannot add " + variable + " to it; not changed");
    }
    // The header's pointer to MATLAB's object data would not survive the move.
    if (old.has_subsystem) {
        fail(file, "holds MATLAB objects or function handles; labelmex cannot add " + variable + " to it; not changed");
    }
    // Leaving out the old variable of this name is what makes the write a replacement. The order
    // changes with it: writing b to a file of a, b, c gives b, a, c.
    for (const mat_variable& v : old.variables) {
        if (v.name != variable) keep.push_back(v);
    }
    return keep;
}

// The pages as one variable (M x N x P for several) of a new file at the
// staged path.
void write_variable(staged_file& out, const std::string& variable, const std::vector<const mxArray*>& pages)
{
    const std::string& file = out.target();
    // at() throws on an empty list, which the checks in write_mat_pages let through.
    const mxArray* first = pages.at(0);
    matio_types type = MAT_T_UNKNOWN;
    int flags = 0;
    const matio_classes class_type = matio_class(mxGetClassID(first), type, flags);
    if (class_type == MAT_C_EMPTY) fail(file, "this element class cannot be written as .mat");
    const std::size_t element = embedded_host::element_size(mxGetClassID(first));
    const std::size_t page_bytes = mxGetM(first) * mxGetN(first) * element;
    // Lays the pages end to end, which is the column-major layout of M x N x P: three 5 x 7 int32
    // pages take 140 bytes each, 420 together.
    std::vector<unsigned char> stack(page_bytes * pages.size());
    for (std::size_t k = 0; k < pages.size(); ++k) {
        std::memcpy(stack.data() + k * page_bytes, mxGetData(pages[k]), page_bytes);
    }
    std::size_t dims[3] = {mxGetM(first), mxGetN(first), pages.size()};
    mat_t* mat = Mat_CreateVer(out.path().c_str(), nullptr, MAT_FT_MAT5);
    if (mat == nullptr) fail(file, "cannot write");
    // matio borrows `stack` instead of copying it, so the buffer must outlive `v`. For a single
    // page the rank is 2 and the third entry of `dims` goes unused.
    var_ptr v(Mat_VarCreate(variable.c_str(), class_type, type, pages.size() > 1 ? 3 : 2, dims, stack.data(),
                            flags | MAT_F_DONT_COPY_DATA));
    const bool written = v && Mat_VarWrite(mat, v.get(), MAT_COMPRESSION_ZLIB) == 0;
    // Closed before either result is judged, so a failed write does not leave the file open.
    // Closing also flushes what matio has buffered, without which append_elements could not find
    // the true end.
    const bool closed = Mat_Close(mat) == 0;
    if (!written || !closed) fail(file, "cannot write variable " + variable);
}

}  // namespace

void write_mat_pages(staged_file& out, const std::string& variable, const std::vector<const mxArray*>& pages,
                     bool keep_others)
{
    const std::string& file = out.target();
    // Every page is copied at page 1's size and class below.
    check_pages_of_one_size(file, pages);
    // write_variable takes the element size from page 1, so a page of a narrower class would be
    // read past its end.
    for (const mxArray* page : pages) {
        if (mxGetClassID(page) != mxGetClassID(pages.at(0))) {
            fail(file, "pages of different classes cannot be one variable");
        }
    }
    // Comes before write_variable, so a target that cannot be added to is refused before anything
    // is staged.
    const std::vector<mat_variable> keep = keep_others ? variables_kept(file, variable) : std::vector<mat_variable>();
    write_variable(out, variable, pages);
    if (!keep.empty()) {
        const int fd = out.duplicate_descriptor();
        try {
            // `file` is both the name for messages and the source: the old target is still in
            // place, while the output goes to the staged file.
            append_elements(file, file, keep, fd);
        } catch (...) {
            close(fd);
            throw;
        }
        // close can report a write error that was delayed until then, so its result counts here;
        // after an exception the first error is the one passed on.
        if (close(fd) != 0) fail(file, std::string("cannot write: ") + std::strerror(errno));
    }
    // matio does not report every failed write (a full disk may leave a
    // short compressed stream behind a success): read the result back.
    try {
        const mat_container written = scan_mat_container(out.path());
        // One more than the kept variables: with a and c kept and b written, 3. The error thrown
        // here is caught just below and replaced by the message there.
        if (written.variables.size() != keep.size() + 1) fail(file, "variables missing after the write");
    } catch (const file_error&) {
        fail(file, "cannot write variable " + variable + " (the file written does not read back; is the disk full?)");
    }
}

}  // namespace labelmex::files
