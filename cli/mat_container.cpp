#include "mat_container.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "file_error.h"
#include "file_location.h"

namespace image_files {
namespace {

// Element types of the level-5 format.
enum : uint32_t { mi_int8 = 1, mi_int32 = 5, mi_uint32 = 6, mi_matrix = 14, mi_compressed = 15 };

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

    // The variable described by a matrix element whose first `have` bytes
    // are in `b` (tag included) and whose body is `body` bytes long.
    mat_variable parse_matrix(const unsigned char* b, std::size_t have, uint64_t body) const
    {
        mat_variable v;
        std::size_t pos = 8;
        const uint64_t end = 8 + body;
        struct sub {
            uint32_t type;
            uint64_t bytes;
            std::size_t data;  // where its data starts in b
        };
        auto next = [&](bool need_data) {
            if (pos + 8 > end) damaged("variable header runs past its element");
            if (pos + 8 > have) damaged("variable header too long");
            const uint32_t t = word(b + pos);
            sub s{};
            if ((t >> 16) != 0) {  // small element: size and type in one word, data in the next
                s = {t & 0xffff, t >> 16, pos + 4};
                pos += 8;
            } else {
                s = {t, word(b + pos + 4), pos + 8};
                pos += 8 + ((s.bytes + 7) / 8) * 8;
            }
            if (s.data + s.bytes > end) damaged("data runs past its variable");
            if (need_data && s.data + s.bytes > have) damaged("variable header too long");
            return s;
        };
        const sub flags = next(true);
        if (flags.type != mi_uint32 || flags.bytes != 8) damaged("array flags");
        const uint32_t f = word(b + flags.data);
        v.class_code = static_cast<int>(f & 0xff);
        v.is_complex = (f & 0x800) != 0;
        v.is_logical = (f & 0x200) != 0;
        const sub dims = next(true);
        if (dims.type != mi_int32 || dims.bytes < 8 || dims.bytes % 4 != 0) damaged("dimensions");
        for (uint64_t k = 0; k < dims.bytes / 4; ++k) {
            const auto d = static_cast<int32_t>(word(b + dims.data + 4 * k));
            if (d < 0) damaged("negative dimension");
            v.dims.push_back(static_cast<uint64_t>(d));
        }
        const sub name = next(true);
        if (name.type != mi_int8) damaged("variable name");
        v.name.assign(reinterpret_cast<const char*>(b + name.data), static_cast<std::size_t>(name.bytes));
        // matio reads a name as a C string: one with a NUL inside is not the
        // name matio looks for, so what it would find is not what is checked
        // here. NULs at the end are padding some writers count.
        v.name.erase(v.name.find_last_not_of('\0') + 1);
        if (v.name.find('\0') != std::string::npos) damaged("variable name");
        const uint64_t count = saturating_product(v.dims);
        if (v.class_code >= 6 && v.class_code <= 15) {
            // Numeric: the real part, then the imaginary part when complex,
            // each exactly as long as the dimensions say (MATLAB may store
            // small values in a narrower type).
            for (int part = 0; part < (v.is_complex ? 2 : 1); ++part) {
                const sub data = next(false);
                const std::size_t size = type_size(data.type);
                if (size == 0 || count > UINT64_MAX / size || data.bytes != count * size) {
                    damaged("variable " + v.name + " holds " + std::to_string(data.bytes) + " bytes of data for " +
                            std::to_string(count) + " elements");
                }
            }
        } else if (count != UINT64_MAX && count > body / 8 && v.class_code != 4 && v.class_code != 5) {
            // Cells and structs hold at least one tagged element per entry.
            damaged("variable " + v.name + " declares more entries than it holds");
        } else if (count == UINT64_MAX) {
            damaged("variable " + v.name + " dimensions");
        }
        return v;
    }

    mat_variable uncompressed(uint64_t offset, uint64_t body) const
    {
        std::vector<unsigned char> head(static_cast<std::size_t>(std::min<uint64_t>(8 + body, 4096)));
        read_at(offset, head.data(), head.size());
        return parse_matrix(head.data(), head.size(), body);
    }

    // Inflates the compressed element in bounded steps: the first 4 KB
    // (the variable's header) are kept, the rest only counted. The stream
    // must end within the element and give exactly one matrix element.
    mat_variable compressed(uint64_t offset, uint64_t body) const
    {
        if (fseeko(f_, static_cast<off_t>(offset + 8), SEEK_SET) != 0) damaged("short read");
        z_stream z{};
        if (inflateInit(&z) != Z_OK) fail(file_, "out of memory");
        std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
        std::vector<unsigned char> in(65536), out(65536), head;
        uint64_t left = body, produced = 0, declared = 0;
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            if (z.avail_in == 0) {
                if (left == 0) damaged("compressed variable cut short");
                const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, in.size()));
                if (std::fread(in.data(), 1, n, f_) != n) damaged("short read");
                left -= n;
                z.next_in = in.data();
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) damaged("corrupt compressed data");
            const std::size_t got = out.size() - z.avail_out;
            if (head.size() < 4096) head.insert(head.end(), out.data(), out.data() + std::min<std::size_t>(got, 4096 - head.size()));
            produced += got;
            if (declared == 0 && head.size() >= 8) {
                if (word(head.data()) != mi_matrix) damaged("compressed element is not a variable");
                declared = 8 + uint64_t(word(head.data() + 4));
            }
            if (declared != 0 && produced > declared) damaged("compressed variable longer than declared");
        }
        if (declared == 0 || produced != declared) damaged("compressed variable shorter than declared");
        return parse_matrix(head.data(), head.size(), declared - 8);
    }

private:
    const std::string& file_;
    std::FILE* f_;
    bool swap_;
};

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
            v = type == mi_matrix ? reader.uncompressed(offset, body) : reader.compressed(offset, body);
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

}  // namespace image_files
