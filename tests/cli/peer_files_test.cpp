// Files as the users' other tools write them (tifffile, numpy, Pillow,
// Octave): read when nothing is lost, refused with what to do otherwise.
#include <matio.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "host_arrays.h"
#include "image_files.h"

namespace {

using namespace cli_test;
using cli_test::labelmex;  // the command, not the namespace of its code

// Plain substring search: a test pins only the fragment of a message it names, and the wording
// around it may vary.
bool has(const run_result& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// Labels 0..5 over 37 x 41 pixels (tiles of 16 leave partial edge tiles),
// several of them split.
array_ptr reference_labels()
{
    array_ptr a = embedded_host::create_array(mxUINT16_CLASS, 37, 41);
    auto* d = static_cast<uint16_t*>(mxGetData(a.get()));
    for (int c = 0; c < 41; ++c) {
        // The array is column-major, so pixel (r, c) sits at c * 37 + r. The first two terms make
        // blocks of 5 x 6 pixels and the last varies the label inside them: pixel (7, 13) gives 3
        // + 10 + 3 = 16, and 16 % 6 is label 4, at index 488.
        for (int r = 0; r < 37; ++r) d[c * 37 + r] = static_cast<uint16_t>(((r / 5) * 3 + (c / 6) * 5 + (r * c) % 4) % 6);
    }
    return a;
}

// The reference for the Python writers: row-major little-endian uint16.
void write_reference(const std::string& dir, const mxArray* a)
{
    const std::size_t rows = mxGetM(a), cols = mxGetN(a);
    std::string bytes;
    // Rows go in the outer loop to turn the column-major array into row-major bytes.
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            const uint16_t v = static_cast<const uint16_t*>(mxGetData(a))[c * rows + r];
            // Low byte first by arithmetic, whatever the byte order of the host: label 5 is
            // written as 05 00.
            bytes += static_cast<char>(v & 0xff);
            bytes += static_cast<char>(v >> 8);
        }
    }
    write_bytes(dir + "/reference.u16", bytes);
    // The raw bytes carry no dimensions, so the shape travels beside them as text, here "37 41".
    write_bytes(dir + "/reference.shape", std::to_string(rows) + " " + std::to_string(cols) + "\n");
}

TEST_F(Labelmex, FilesOfPeerToolsGiveTheResultOfTheSameImageFromOurOwn)
{
    array_ptr image = reference_labels();
    write_reference(dir_.string(), image.get());
    const int status = std::system((PYTHON3 " " PEER_WRITER " " + dir_.string()).c_str());
    // std::system returns a wait status, not an exit code, so 77 has to be unpacked. This comes
    // before the check for 0, which would turn a skip into a failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "a Python peer writer is missing";
    ASSERT_EQ(status, 0);
    // Compared as doubles, so the number type a peer tool stored does not matter.
    const std::vector<double> expected = test::elements(repaired_directly(image.get()).get());
    struct row {
        const char* file;
        const char* options;
        std::size_t pages;
    };
    // `pages` is the count expected in the output; each page of a stack has to give the same
    // result as the single image.
    const std::vector<row> rows = {
        {"tiled.tif", "", 1},        {"channel_first.tif", "", 1}, {"channel_last.tif", "", 1}, {"int64.tif", "", 1},
        {"palette.png", "", 1},      {"stack.tif", "--each-page", 3}, {"hyperstack.tif", "--each-page", 2},
    };
    image_files::read_options all;
    all.each_page = true;
    for (const row& r : rows) {
        const run_result result = labelmex("fragment-merge " + path(r.file) + " -o " + path("out.tif") + " " + r.options);
        ASSERT_EQ(result.status, 0) << r.file << ": " << result.output;
        std::vector<array_ptr> pages = image_files::read_pages(path("out.tif"), all);
        // Checked before the loop, which would pass without comparing anything if no page were
        // read.
        ASSERT_EQ(pages.size(), r.pages) << r.file;
        for (const array_ptr& p : pages) EXPECT_EQ(test::elements(p.get()), expected) << r.file;
    }
    // The file accepted above with --each-page is refused without it.
    const run_result stack = labelmex("fragment-merge " + path("hyperstack.tif") + " -o " + path("out.tif"));
    EXPECT_EQ(stack.status, 1);
    EXPECT_TRUE(has(stack, "hyperstack.tif: 2 pages")) << stack.output;
    const run_result animated = labelmex("fragment-merge " + path("animated.png") + " -o " + path("out.tif"));
    EXPECT_EQ(animated.status, 1);
    EXPECT_TRUE(has(animated, "animated.png: an animated PNG of 2 frames")) << animated.output;
}

TEST_F(Labelmex, MatFilesOfAnyNumericClassAndMasksOfAnyClassAreRead)
{
    // A numeric mask in a .mat file: non-zero is true, as in image files.
    image_files::write_array(path("m.mat"), test::matrix(mxUINT8_CLASS, {{2, 0, 0, 0}}).get(), "markers");
    // 0.5 and -1 count as true as well. Marker 2 floods the second pixel and stops at the 0; the
    // fourth is in the mask but cut off, so it stays 0.
    image_files::write_array(path("k.mat"), test::matrix(mxDOUBLE_CLASS, {{1, 0.5, 0, -1}}).get(), "mask");
    const run_result r = labelmex("marker-flood " + path("m.mat") + " " + path("k.mat") + " -o " + path("g.mat"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(test::same_array(image_files::read_array(path("g.mat")).get(), test::matrix(mxINT32_CLASS, {{2, 2, 0, 0}}).get()));

    // A missing variable: the ones present are listed.
    image_files::write_array(path("two.mat:alpha"), test::matrix(mxUINT8_CLASS, {{1}}).get(), "");
    // Writing a second variable has to add to the file, not replace it: both names are expected in
    // the message below.
    image_files::write_array(path("two.mat:beta"), test::matrix(mxUINT8_CLASS, {{1}}).get(), "");
    const run_result missing = labelmex("fragment-merge " + path("two.mat:gamma") + " -o " + path("out.tif"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(has(missing, "labelmex: " + path("two.mat") + ": no variable gamma; the file holds ")) << missing.output;
    EXPECT_TRUE(has(missing, "alpha") && has(missing, "beta")) << missing.output;
}

TEST_F(Labelmex, MatFilesMatioCannotTakeGetAHintToSaveWithV7)
{
    write_bytes(path("text.mat"), "# Created by Octave 7.3.0, Tue Dec 22 19:34:00 2026 UTC <user@host>\n# name: a\n"
                                  "# type: matrix\n# rows: 1\n# columns: 1\n 1\n");
    std::string hdf5(512, ' ');
    // The HDF5 signature at offset 512, where MATLAB's v7.3 files have it after their own header;
    // only zero bytes follow.
    hdf5 += std::string("\x89HDF\r\n\x1a\n", 8) + std::string(64, '\0');
    write_bytes(path("h5.mat"), hdf5);
    for (const char* name : {"text.mat", "h5.mat"}) {
        const run_result r = labelmex("fragment-merge " + path(name) + " -o " + path("out.tif"));
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_TRUE(has(r, "save it with")) << r.output;
        EXPECT_TRUE(has(r, "-v7")) << r.output;
    }
}

}  // namespace
