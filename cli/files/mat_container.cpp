#include "mat_container.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "file_error.h"
#include "file_location.h"

namespace labelmex::files {
namespace {

// Element types of the level-5 format.
enum : uint32_t { mi_int8 = 1, mi_int32 = 5, mi_uint32 = 6, mi_matrix = 14, mi_compressed = 15 };

// MATLAB's classes that hold more than data.
enum : int { class_cell = 1, class_struct = 2, class_object = 3, class_char = 4, class_sparse = 5 };

std::size_t type_size(uint32_t type)
{
    switch (type) {
    case 1: case 2: case 16: return 1;   // int8, uint8, utf8
    case 3: case 4: case 17: return 2;   // int16, uint16, utf16
    case 5: case 6: case 7: case 18: return 4;  // int32, uint32, single, utf32
    case 9: case 12: case 13: return 8;  // double, int64, uint64
    default: return 0;
    }
}

uint64_t saturating_product(const std::vector<uint64_t>& dims)
{
    uint64_t n = 1;
    for (uint64_t d : dims) n = (d != 0 && n > UINT64_MAX / d) ? UINT64_MAX : n * d;
    return n;
}

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// What an Octave or MATLAB user should do with a file matio cannot take.
[[noreturn]] void refuse_kind(const std::string& file, const unsigned char* head, std::size_t n)
{
    const std::string start(reinterpret_cast<const char*>(head), std::min<std::size_t>(n, 20));
    if (start.rfind("# Created by Octave", 0) == 0 || start.rfind("# name:", 0) == 0) {
        fail(file, "an Octave text-format file (Octave's default save); save it with: save -v7 FILE.mat NAME");
    }
    const char hdf5[] = "\x89HDF\r\n\x1a\n";
    if ((n >= 8 && std::memcmp(head, hdf5, 8) == 0) || (n >= 520 && std::memcmp(head + 512, hdf5, 8) == 0)) {
        fail(file, "an HDF5 file (MATLAB -v7.3 or Octave -hdf5), which labelmex does not read; save it with -v7");
    }
    fail(file, "not a readable .mat file (expected MATLAB -v6 or -v7; save it with -v7)");
}

class container_reader {
public:
    container_reader(const std::string& file, std::FILE* f, bool swap) : file_(file), f_(f), swap_(swap) {}

    uint32_t word(const unsigned char* p) const
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return swap_ ? __builtin_bswap32(v) : v;
    }

    [[noreturn]] void damaged(const std::string& what) const { fail(file_, "truncated or damaged .mat file (" + what + ")"); }

    void read_at(uint64_t offset, unsigned char* out, std::size_t n) const
    {
        if (fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(out, 1, n, f_) != n) damaged("short read");
    }

    void seek(uint64_t offset) const
    {
        if (fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0) damaged("short read");
    }

    // n bytes from where the file was left.
    void read_on(unsigned char* out, std::size_t n) const
    {
        if (std::fread(out, 1, n, f_) != n) damaged("short read");
    }

    const std::string& file() const { return file_; }

private:
    const std::string& file_;
    std::FILE* f_;
    bool swap_;
};

// The body of one top-level element, read front to back: from the file for
// a matrix element, which the caller has found to lie in the file, or
// inflated in bounded steps for a compressed one, keeping nothing beyond
// the bytes asked for. position() counts the bytes passed so far.
class element_stream {
public:
    element_stream(const container_reader& r, uint64_t offset, uint64_t length, bool compressed)
        : r_(r), offset_(offset), left_(length), compressed_(compressed)
    {
        if (!compressed_) return;
        r_.seek(offset);
        in_.resize(65536);
        passed_.resize(65536);
        if (inflateInit(&z_) != Z_OK) fail(r_.file(), "out of memory");
    }
    ~element_stream()
    {
        if (compressed_) inflateEnd(&z_);
    }
    element_stream(const element_stream&) = delete;
    element_stream& operator=(const element_stream&) = delete;

    uint64_t position() const { return position_; }

    // The inflated stream may not grow past `bytes`, the length its matrix
    // tag declares (tag included): a small file cannot make us inflate
    // gigabytes of zeros.
    void limit(uint64_t bytes) { limit_ = bytes; }

    void read(unsigned char* out, std::size_t n)
    {
        if (compressed_) {
            if (inflate_some(out, n) != n) r_.damaged("compressed variable shorter than declared");
        } else {
            if (n > left_) r_.damaged("data runs past its variable");
            r_.read_at(offset_ + position_, out, n);
            left_ -= n;
            position_ += n;
        }
    }

    void skip(uint64_t n)
    {
        if (!compressed_) {
            if (n > left_) r_.damaged("data runs past its variable");
            left_ -= n;
            position_ += n;
            return;
        }
        while (n > 0) {
            const std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(n, passed_.size()));
            if (inflate_some(passed_.data(), k) != k) r_.damaged("compressed variable shorter than declared");
            n -= k;
        }
    }

    // A compressed body: inflates the rest of the stream, which must end
    // within its element, and gives its whole inflated length.
    uint64_t finish()
    {
        while (!ended_) inflate_some(passed_.data(), passed_.size());
        return position_;
    }

private:
    // Up to n bytes of the inflated stream; fewer only at its end.
    std::size_t inflate_some(unsigned char* out, std::size_t n)
    {
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(n);
        while (z_.avail_out > 0 && !ended_) {
            if (z_.avail_in == 0) {
                if (left_ == 0) r_.damaged("compressed variable cut short");
                const std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(left_, in_.size()));
                r_.read_on(in_.data(), k);
                left_ -= k;
                z_.next_in = in_.data();
                z_.avail_in = static_cast<uInt>(k);
            }
            const int status = inflate(&z_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) ended_ = true;
            else if (status != Z_OK) r_.damaged("corrupt compressed data");
        }
        const std::size_t got = n - z_.avail_out;
        position_ += got;
        if (limit_ != 0 && position_ > limit_) r_.damaged("compressed variable longer than declared");
        return got;
    }

    const container_reader& r_;
    uint64_t offset_;
    uint64_t left_;  // bytes of the element not yet read (compressed: of its stream)
    uint64_t position_ = 0;
    uint64_t limit_ = 0;
    bool compressed_;
    bool ended_ = false;
    z_stream z_{};
    std::vector<unsigned char> in_;      // compressed bytes read, not yet inflated
    std::vector<unsigned char> passed_;  // where skipped bytes are inflated to
};

// One sub-element of a matrix: its type and length and, in the small form
// (data of up to 4 bytes packed beside the type), its data.
struct sub_element {
    uint32_t type = 0;
    uint64_t bytes = 0;
    bool small = false;
    unsigned char data[4] = {};
};

// Cells and structs hold matrices, which may be cells and structs again;
// no real file nests this deep, and a crafted one must not exhaust the stack.
const int deepest_nesting = 100;

// Walks the matrix elements of one top-level element, front to back. Every
// sub-element, at every depth, must lie within the matrix that holds it,
// and each matrix within the one around it, the outermost within the file
// (or within what its compressed stream inflates to): no length that matio
// later takes from a tag (a name, a char array's data, a cell's entries)
// can ask for more than the file holds.
class matrix_walk {
public:
    matrix_walk(const container_reader& r, element_stream& s) : r_(r), s_(s) {}

    // The matrix whose tag the stream has just passed, declaring `body`
    // bytes; `outer` names the top-level variable in messages about the
    // matrices it holds. The stream is left after the matrix's last
    // sub-element.
    mat_variable matrix(uint64_t body, int depth = 0, const std::string& outer = "")
    {
        if (depth > deepest_nesting) damaged("cells or structs nested more than " + std::to_string(deepest_nesting) + " deep");
        cursor c{s_.position() + body};
        mat_variable v;
        const sub_element flags = next(c);
        if (flags.type != mi_uint32 || flags.bytes != 8) damaged("array flags");
        const uint32_t f = r_.word(reinterpret_cast<const unsigned char*>(take(c, flags, 8).data()));
        v.class_code = static_cast<int>(f & 0xff);
        v.is_complex = (f & 0x800) != 0;
        v.is_logical = (f & 0x200) != 0;
        const sub_element dims = next(c);
        if (dims.type != mi_int32 || dims.bytes < 8 || dims.bytes % 4 != 0) damaged("dimensions");
        const std::string d = take(c, dims, header_cap);
        for (std::size_t k = 0; k < d.size() / 4; ++k) {
            const auto n = static_cast<int32_t>(r_.word(reinterpret_cast<const unsigned char*>(d.data()) + 4 * k));
            if (n < 0) damaged("negative dimension");
            v.dims.push_back(static_cast<uint64_t>(n));
        }
        const sub_element name = next(c);
        if (name.type != mi_int8) damaged("variable name");
        v.name = take(c, name, header_cap);
        // matio reads a name as a C string: one with a NUL inside is not the
        // name matio looks for, so what it would find is not what is checked
        // here. NULs at the end are padding some writers count.
        v.name.erase(v.name.find_last_not_of('\0') + 1);
        if (v.name.find('\0') != std::string::npos) damaged("variable name");
        const std::string& shown = depth == 0 ? v.name : outer;
        const uint64_t count = saturating_product(v.dims);
        if (v.class_code >= 6 && v.class_code <= 15) {
            // Numeric: the real part, then the imaginary part when complex,
            // each exactly as long as the dimensions say (MATLAB may store
            // small values in a narrower type).
            for (int part = 0; part < (v.is_complex ? 2 : 1); ++part) {
                const sub_element data = next(c);
                const std::size_t size = type_size(data.type);
                if (size == 0 || count > UINT64_MAX / size || data.bytes != count * size) {
                    damaged("variable " + shown + " holds " + std::to_string(data.bytes) + " bytes of data for " +
                            std::to_string(count) + " elements");
                }
                pass(c, data);
            }
        } else if (count == UINT64_MAX) {
            damaged("variable " + shown + " dimensions");
        } else if (v.class_code != class_char && v.class_code != class_sparse && count > body / 8) {
            // Cells and structs hold at least one tagged element per entry.
            damaged("variable " + shown + " declares more entries than it holds");
        } else if (v.class_code == class_cell || v.class_code == class_struct || v.class_code == class_object) {
            entries(c, v, count, body, depth, shown);
        } else {
            // Char arrays, sparse arrays, function handles: sub-elements
            // while the matrix has room for one, whatever they are.
            while (c.end - s_.position() >= c.padding + 8) {
                const sub_element e = next(c);
                if (e.type == mi_matrix && !e.small) nested(c, e, depth, shown);
                else pass(c, e);
            }
        }
        return v;
    }

private:
    // Where a matrix ends, and the padding owed after its last sub-element
    // (skipped only when another follows, as a matrix's last padding may be
    // missing).
    struct cursor {
        uint64_t end;
        uint64_t padding = 0;
    };

    // Headers beyond this are not what MATLAB or Octave write.
    static const std::size_t header_cap = 4096;

    [[noreturn]] void damaged(const std::string& what) const { r_.damaged(what); }

    sub_element next(cursor& c)
    {
        if (c.end - s_.position() < c.padding + 8) damaged("variable header runs past its element");
        s_.skip(c.padding);
        c.padding = 0;
        unsigned char tag[8];
        s_.read(tag, 8);
        sub_element e;
        const uint32_t t = r_.word(tag);
        if ((t >> 16) != 0) {
            e.type = t & 0xffff;
            e.bytes = t >> 16;
            e.small = true;
            if (e.bytes > 4) damaged("small data element longer than 4 bytes");
            std::memcpy(e.data, tag + 4, 4);
        } else {
            e.type = t;
            e.bytes = r_.word(tag + 4);
            if (e.bytes > c.end - s_.position()) damaged("data runs past its variable");
        }
        return e;
    }

    std::string take(cursor& c, const sub_element& e, std::size_t cap)
    {
        if (e.small) return std::string(reinterpret_cast<const char*>(e.data), static_cast<std::size_t>(e.bytes));
        if (e.bytes > cap) damaged("variable header too long");
        std::string out(static_cast<std::size_t>(e.bytes), '\0');
        s_.read(reinterpret_cast<unsigned char*>(&out[0]), out.size());
        c.padding = (8 - e.bytes % 8) % 8;
        return out;
    }

    void pass(cursor& c, const sub_element& e)
    {
        if (e.small) return;
        s_.skip(e.bytes);
        c.padding = (8 - e.bytes % 8) % 8;
    }

    // A matrix inside this one (a cell's entry, a struct's field). What
    // follows it starts after its last sub-element and that one's padding:
    // Octave declares a matrix whose char data of 3 or 4 bytes it packs in
    // the small form 4 bytes longer than it writes, and writes the next
    // entry right after. So the bytes a matrix declares beyond its
    // sub-elements may only be that padding.
    void nested(cursor& c, const sub_element& e, int depth, const std::string& outer)
    {
        const uint64_t start = s_.position(), end = start + e.bytes;
        if (e.bytes != 0) matrix(e.bytes, depth + 1, outer);  // an empty entry may have no body at all
        const uint64_t last = s_.position();
        if (end - last >= 8) damaged("variable " + outer + " holds bytes none of its parts accounts for");
        c.padding = std::min(start + (last - start + 7) / 8 * 8, end) - last;
    }

    // The entries of a cell, or the fields of each element of a struct or
    // object, each one matrix.
    void entries(cursor& c, const mat_variable& v, uint64_t count, uint64_t body, int depth, const std::string& shown)
    {
        uint64_t matrices = count;
        if (v.class_code != class_cell) {
            if (v.class_code == class_object) {
                const sub_element class_name = next(c);
                if (class_name.type != mi_int8) damaged("variable " + shown + " class name");
                pass(c, class_name);
            }
            const sub_element length = next(c);
            if (length.type != mi_int32 || length.bytes != 4) damaged("variable " + shown + " field names");
            const uint32_t name_length = r_.word(reinterpret_cast<const unsigned char*>(take(c, length, 4).data()));
            const sub_element names = next(c);
            if (names.type != mi_int8 || (name_length == 0 ? names.bytes != 0 : names.bytes % name_length != 0)) {
                damaged("variable " + shown + " field names");
            }
            pass(c, names);
            const uint64_t fields = name_length == 0 ? 0 : names.bytes / name_length;
            matrices = fields != 0 && count > UINT64_MAX / fields ? UINT64_MAX : count * fields;
        }
        // Each entry takes at least a tag.
        if (matrices > body / 8) damaged("variable " + shown + " declares more entries than it holds");
        for (uint64_t k = 0; k < matrices; ++k) {
            const sub_element e = next(c);
            if (e.type != mi_matrix || e.small) damaged("variable " + shown + " holds an entry that is not an array");
            nested(c, e, depth, shown);
        }
    }

    const container_reader& r_;
    element_stream& s_;
};

// The variable of a top-level element of `body` bytes at `offset`: a
// matrix, or a compressed stream that inflates to exactly one matrix
// element (Octave's may end up to 7 bytes short of what its tag declares,
// see matrix_walk::nested).
mat_variable walk_element(const container_reader& r, uint64_t offset, uint64_t body, bool compressed)
{
    element_stream s(r, offset + 8, body, compressed);
    matrix_walk walk(r, s);
    if (!compressed) return walk.matrix(body);
    unsigned char tag[8];
    s.read(tag, 8);
    if (r.word(tag) != mi_matrix) r.damaged("compressed element is not a variable");
    const uint64_t declared = r.word(tag + 4);
    s.limit(8 + declared);
    mat_variable v = walk.matrix(declared);
    const uint64_t inflated = s.finish();
    if (8 + declared - inflated >= 8) r.damaged("compressed variable shorter than declared");
    return v;
}

}  // namespace

mat_container scan_mat_container(const std::string& file)
{
    check_regular_file(file);
    std::unique_ptr<std::FILE, file_closer> f(std::fopen(file.c_str(), "rb"));
    if (!f) fail(file, std::strerror(errno));
    if (fseeko(f.get(), 0, SEEK_END) != 0) fail(file, std::strerror(errno));
    const auto size = static_cast<uint64_t>(ftello(f.get()));
    std::rewind(f.get());
    unsigned char header[528] = {};
    const std::size_t n = std::fread(header, 1, sizeof header, f.get());
    // The 128-byte header ends with the version (0x0100) and "IM" as
    // written by a little-endian machine, "MI" by a big-endian one.
    const bool little = n >= 128 && header[126] == 'I' && header[127] == 'M';
    const bool big = n >= 128 && header[126] == 'M' && header[127] == 'I';
    const uint16_t version = little ? uint16_t(header[124] | header[125] << 8) : uint16_t(header[124] << 8 | header[125]);
    if ((!little && !big) || version != 0x0100) refuse_kind(file, header, n);

    mat_container c;
    c.little_endian = little;
    const container_reader reader(file, f.get(), big);
    uint64_t offset = 128;
    while (offset < size) {
        unsigned char tag[8];
        if (size - offset < 8) reader.damaged("trailing bytes");
        reader.read_at(offset, tag, 8);
        const uint32_t type = reader.word(tag);
        const uint64_t body = reader.word(tag + 4);
        if (body > size - offset - 8) reader.damaged("an element runs past the end of the file");
        mat_variable v;
        if (type == mi_matrix || type == mi_compressed) {
            v = walk_element(reader, offset, body, type == mi_compressed);
            v.offset = offset;
            v.compressed = type == mi_compressed;
        }
        // Uncompressed elements are padded to 8 bytes (the last one of a
        // file may lack its padding); compressed ones are not.
        const uint64_t extent = type == mi_compressed ? 8 + body : std::min(8 + ((body + 7) / 8) * 8, size - offset);
        if (type == mi_matrix || type == mi_compressed) {
            v.length = extent;
            if (v.name.empty()) c.has_subsystem = true;
            else c.variables.push_back(std::move(v));
        }
        offset += extent;
    }
    return c;
}

std::string variable_names(const mat_container& c)
{
    std::string list;
    for (const mat_variable& v : c.variables) list += (list.empty() ? "" : ", ") + v.name;
    return list;
}

}  // namespace labelmex::files
