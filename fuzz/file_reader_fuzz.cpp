// One file reader of the labelmex command under fuzzed files (built once
// per format; FILE_EXTENSION is "tif", "png" or "mat"): a read either fails
// with one line naming the file, or gives an array that, written in the
// same format with what the file said besides pixels (resolutions, ImageJ
// and OME-XML descriptions), reads back unchanged. Any other exception, a
// crash, a leak or an allocation above the fuzzer's -malloc_limit_mb is a
// finding; that ceiling stands in for the readers' own size checks.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "embedded_host.h"
#include "image_files.h"

// Blocks above 2 GiB end the run at once with a report, rather than being
// tried on a shared machine; -malloc_limit_mb catches smaller ones.
// The name is the sanitizer runtime's, reserved as it is.
extern "C" const char* __asan_default_options()  // NOLINT(bugprone-reserved-identifier)
{
    return "max_allocation_size_mb=2048:verify_asan_link_order=0";
}

namespace {

std::string folder;  // this process's own, under TMPDIR

[[noreturn]] void fault(const std::string& what)
{
    std::fprintf(stderr, "\nFAULT: %s\n", what.c_str());
    std::abort();
}

void remove_folder() { std::remove(folder.c_str()); }

// PNG chunks carry a CRC, which almost every mutation breaks, and libpng
// then refuses the chunk before parsing it. The CRCs of a PNG input are
// recomputed, so that the mutations reach the chunk readers.
void mend_png_crcs(std::vector<uint8_t>& file)
{
    std::size_t at = 8;  // past the signature
    while (at + 12 <= file.size()) {
        const uint32_t length = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 |
                                file[at + 3];
        if (length > file.size() - at - 12) break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + at + 4, length + 4));
        uint8_t* out = file.data() + at + 8 + length;
        for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
        at += 12 + std::size_t{length};
    }
}

std::string write_input(const uint8_t* data, std::size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    if (std::string(FILE_EXTENSION) == "png") mend_png_crcs(file);
    std::string path = folder + "/input." FILE_EXTENSION;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || (size > 0 && std::fwrite(file.data(), 1, size, f) != size) || std::fclose(f) != 0) {
        fault("cannot write the input file " + path);
    }
    return path;
}

void check_one_line_naming(const labelmex::files::file_error& e, const std::string& file)
{
    const std::string message = e.what();
    if (message.find(file) == std::string::npos) fault("the message does not name the file: " + message);
    if (message.find('\n') != std::string::npos || message.find('\r') != std::string::npos) {
        fault("the message is not one line: " + message);
    }
}

// Classes the format's writer takes; what a reader gives beyond them
// (char, int64, uint64 from a .mat) goes no further in the command either.
bool writable(const mxArray* a)
{
    if (mxIsComplex(a) || mxIsSparse(a) || mxIsEmpty(a)) return false;
    const mxClassID c = mxGetClassID(a);
    const std::string format = FILE_EXTENSION;
    if (format == "png") return c == mxUINT8_CLASS || c == mxUINT16_CLASS;
    return c == mxLOGICAL_CLASS || (c >= mxDOUBLE_CLASS && c <= mxUINT32_CLASS);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/labelmex-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fault("cannot make a temporary folder");
    folder = pattern;
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string input = write_input(data, size);
    labelmex::files::image read;
    try {
        read = labelmex::files::read_image(labelmex::files::parse_location(input));
    } catch (const labelmex::files::file_error& e) {
        check_one_line_naming(e, input);
        std::remove(input.c_str());
        return 0;
    }
    std::remove(input.c_str());
    const embedded_host::array_ptr& a = read.pages.at(0);
    if (!writable(a.get())) return 0;

    const std::string copy = folder + "/copy." FILE_EXTENSION;
    try {
        labelmex::files::staged_file out(copy);
        labelmex::files::write_pages(out, labelmex::files::parse_location(copy), {a.get()}, "image", read.metadata);
        out.commit();
    } catch (const labelmex::files::file_error& e) {
        fault(std::string("an array read from a file cannot be written back: ") + e.what());
    }
    embedded_host::array_ptr b;
    try {
        b = labelmex::files::read_array(copy);
    } catch (const labelmex::files::file_error& e) {
        fault(std::string("a file written from an array cannot be read back: ") + e.what());
    }
    std::remove(copy.c_str());
    const std::size_t bytes = mxGetM(a.get()) * mxGetN(a.get()) * embedded_host::element_size(mxGetClassID(a.get()));
    if (mxGetClassID(b.get()) != mxGetClassID(a.get()) || mxGetM(b.get()) != mxGetM(a.get()) ||
        mxGetN(b.get()) != mxGetN(a.get()) || mxIsComplex(b.get()) || mxIsSparse(b.get()) ||
        std::memcmp(mxGetData(a.get()), mxGetData(b.get()), bytes) != 0) {
        fault("the array written and read back differs from the one read");
    }
    return 0;
}
