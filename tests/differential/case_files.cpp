/*
 * Writes and reads the binary files of the differential test: a four-byte magic, then uint32 words
 * and raw array elements. The writers and readers are built on put and put_array, get and
 * get_array, which mirror each other, so a change to the order or width of a field must be made on
 * both sides at once. Words are copied straight from memory, so the little-endian layout holds on
 * little-endian machines. Bad magic, an open that fails for reading or a short word or array ends
 * in a std::runtime_error.
 */
#include "case_files.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace differential {
namespace {

void put(std::ofstream& out, uint32_t v) { out.write(reinterpret_cast<const char*>(&v), sizeof v); }

uint32_t get(std::ifstream& in)
{
    uint32_t v = 0;
    if (!in.read(reinterpret_cast<char*>(&v), sizeof v)) throw std::runtime_error("truncated file");
    return v;
}

void put_array(std::ofstream& out, const mxArray* a)
{
    const mxClassID c = mxGetClassID(a);
    put(out, static_cast<uint32_t>(c));
    put(out, static_cast<uint32_t>(mxGetM(a)));
    put(out, static_cast<uint32_t>(mxGetN(a)));
    out.write(static_cast<const char*>(mxGetData(a)),
              static_cast<std::streamsize>(mxGetM(a) * mxGetN(a) * embedded_host::element_size(c)));
}

embedded_host::array_ptr get_array(std::ifstream& in)
{
    const auto c = static_cast<mxClassID>(get(in));
    const uint32_t m = get(in);
    const uint32_t n = get(in);
    embedded_host::array_ptr a = embedded_host::create_array(c, m, n);
    // One factor is widened first so that the product is formed in std::size_t; 65536 x 65536
    // would otherwise wrap to 0 in 32 bits.
    const std::size_t bytes = std::size_t{m} * n * embedded_host::element_size(c);
    // An array with no elements has nothing to read, so its data pointer is left alone.
    if (bytes > 0 && !in.read(static_cast<char*>(mxGetData(a.get())), static_cast<std::streamsize>(bytes))) {
        throw std::runtime_error("truncated array");
    }
    return a;
}

void expect_magic(std::ifstream& in, const char* magic, const std::string& path)
{
    char m[4] = {};
    // The four bytes read carry no terminator, hence memcmp rather than a string comparison.
    if (!in.read(m, 4) || std::memcmp(m, magic, 4) != 0) throw std::runtime_error(path + ": not a " + magic + " file");
}

}  // namespace

void write_case(const std::string& path, const test_case& c)
{
    std::ofstream out(path, std::ios::binary);
    out.write("LMXC", 4);
    put(out, c.function);
    put(out, c.nlhs);
    put(out, static_cast<uint32_t>(c.args.size()));
    for (const auto& a : c.args) put_array(out, a.get());
    // A failed open leaves the stream in a failed state, so this test catches that too.
    if (!out) throw std::runtime_error("cannot write " + path);
}

test_case read_case(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    expect_magic(in, "LMXC", path);
    test_case c;
    c.function = get(in);
    c.nlhs = get(in);
    const uint32_t nargs = get(in);
    for (uint32_t k = 0; k < nargs; ++k) c.args.push_back(get_array(in));
    return c;
}

void write_results(const std::string& path, const results& r)
{
    std::ofstream out(path, std::ios::binary);
    out.write("LMXR", 4);
    put(out, r.failed ? 1 : 0);
    if (r.failed) {
        put(out, static_cast<uint32_t>(r.message.size()));
        out.write(r.message.data(), static_cast<std::streamsize>(r.message.size()));
    } else {
        // No count is stored here. The reader takes arrays until the end of the file, so nothing
        // may follow them.
        for (const auto& a : r.arrays) put_array(out, a.get());
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

results read_results(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    expect_magic(in, "LMXR", path);
    results r;
    r.failed = get(in) != 0;
    if (r.failed) {
        r.message.resize(get(in));
        in.read(r.message.data(), static_cast<std::streamsize>(r.message.size()));
        return r;
    }
    while (in.peek() != std::char_traits<char>::eof()) r.arrays.push_back(get_array(in));
    return r;
}

}  // namespace differential
