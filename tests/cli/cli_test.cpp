// The labelmex command end to end, on fixture files written here: round
// trips per format and class, bad files, plug-in errors, batches, and
// results equal to those of the plug-ins called directly.
#include <matio.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embedded_host.h"
#include "host_arrays.h"
#include "command_fixture.h"
#include "image_files.h"
#include "plugin_messages.h"

namespace {

using namespace cli_test;
using cli_test::labelmex;  // the command, not the namespace of its code

// Writes small fixture files, runs the command on them and compares its output files, exit status
// and messages with known results or with the plug-ins called directly. This first test needs no
// command: it checks write_array and read_array against each other, and the later ones build on
// that, since they use the same two functions to make inputs and read results. The tests of
// refusals also look for files left behind, in some cases by listing the folder before and after.
TEST_F(Labelmex, FilesKeepTheirClassAndValuesThroughAWriteAndARead)
{
    // An extension with the classes to try in it: PNG gets only unsigned 8 and 16 bits, and
    // logical is tried only in .mat.
    struct row {
        const char* extension;
        std::vector<mxClassID> classes;
    };
    const std::vector<row> rows = {
        {"tif", {mxUINT8_CLASS, mxINT8_CLASS, mxUINT16_CLASS, mxINT16_CLASS, mxUINT32_CLASS, mxINT32_CLASS,
                 mxSINGLE_CLASS, mxDOUBLE_CLASS}},
        {"png", {mxUINT8_CLASS, mxUINT16_CLASS}},
        {"mat", {mxUINT8_CLASS, mxINT8_CLASS, mxUINT16_CLASS, mxINT16_CLASS, mxUINT32_CLASS, mxINT32_CLASS,
                 mxSINGLE_CLASS, mxDOUBLE_CLASS, mxLOGICAL_CLASS}},
    };
    for (const row& r : rows) {
        for (mxClassID c : r.classes) {
            // Signed here means able to hold -100, so single and double count as well.
            const bool is_signed = c == mxINT8_CLASS || c == mxINT16_CLASS || c == mxINT32_CLASS || c == mxSINGLE_CLASS ||
                                   c == mxDOUBLE_CLASS;
            const double low = c == mxLOGICAL_CLASS ? 0 : is_signed ? -100 : 0;
            // The highest value must fit the narrowest class of its kind: 127 is the limit of
            // int8, 250 is within uint8, and logical has only 0 and 1.
            const double high = c == mxLOGICAL_CLASS ? 1 : c == mxINT8_CLASS ? 127 : 250;
            // Two rows by three columns with uneven contents, so a transposed image would not pass
            // as equal.
            array_ptr a = test::matrix(c, {{low, 1, high}, {0, high, 2}});
            const std::string file = path(std::string("a_") + test::class_name(c) + "." + r.extension);
            image_files::write_array(file, a.get(), "v");
            array_ptr back = image_files::read_array(file);
            EXPECT_TRUE(test::same_array(back.get(), a.get())) << file;
        }
    }
    // Doubles keep +Inf and NaN.
    array_ptr d = test::matrix(mxDOUBLE_CLASS, {{0, INFINITY, NAN}});
    for (const char* name : {"d.tif", "d.mat"}) {
        // A NaN is not equal to itself, so this check needs same_array to count two NaNs as a
        // match. PNG is left out because it stores no floating point values.
        image_files::write_array(path(name), d.get(), "distance");
        EXPECT_TRUE(test::same_array(image_files::read_array(path(name)).get(), d.get())) << name;
    }
}

// The plug-in is called directly on the same array to get the expected result, and the command's
// output is compared with it in three file types for each of four input classes.
TEST_F(Labelmex, FragmentMergeGivesThePluginsResultInEveryFormat)
{
    for (mxClassID c : {mxUINT8_CLASS, mxUINT16_CLASS, mxINT32_CLASS, mxDOUBLE_CLASS}) {
        array_ptr image = split_labels(c);
        array_ptr expected = repaired_directly(image.get());
        const std::string input = path(std::string("in_") + test::class_name(c) + ".tif");
        image_files::write_array(input, image.get(), "image");
        for (const char* out : {"out.tif", "out.mat", "out.png"}) {
            const run_result r = labelmex("fragment-merge " + input + " -o " + path(out));
            ASSERT_EQ(r.status, 0) << r.output;
            array_ptr result = image_files::read_array(path(out));
            // Image files hold small labels as uint16; .mat keeps the plug-in's int32.
            if (std::string(out) == "out.mat") {
                EXPECT_TRUE(test::same_array(result.get(), expected.get())) << out;
            } else {
                EXPECT_EQ(mxGetClassID(result.get()), mxUINT16_CLASS) << out;
                // Only the values are compared here, because the classes differ: uint16 in the
                // file, int32 from the plug-in.
                EXPECT_EQ(test::elements(result.get()), test::elements(expected.get())) << out;
            }
        }
    }
    // A named variable of a .mat file of several.
    array_ptr image = split_labels(mxUINT8_CLASS);
    // A colon after the .mat name picks the variable, for reading and for writing alike.
    image_files::write_array(path("two.mat:first"), image.get(), "first");
    const run_result r = labelmex("fragment-merge " + path("two.mat:first") + " -o " + path("named.mat:fixed"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(test::same_array(image_files::read_array(path("named.mat:fixed")).get(),
                                 repaired_directly(image.get()).get()));
}

TEST_F(Labelmex, MarkerFloodWritesLabelsAndDistancesWithInfAndNaN)
{
    // Label 2 sits in the top left corner. Nonzero mask pixels are open whatever their value, so
    // 255, 7 and 1 count the same. The two 7s are open but cut off by the 0 in column 3, so no
    // label reaches them: label 0, distance Inf. Pixels outside the mask get NaN. The open pixel
    // in row 2 is a diagonal neighbour of the marker yet has distance 2, as the way there goes
    // through row 1 in two straight steps.
    array_ptr markers = test::matrix(mxUINT16_CLASS, {{2, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    array_ptr mask = test::matrix(mxUINT8_CLASS, {{255, 255, 0, 7, 7}, {0, 1, 0, 0, 0}});
    image_files::write_array(path("markers.tif"), markers.get(), "m");
    image_files::write_array(path("mask.png"), mask.get(), "m");
    const run_result r = labelmex("marker-flood " + path("markers.tif") + " " + path("mask.png") + " -o " +
                                  path("grown.mat") + " --distance " + path("steps.tif"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(test::same_array(image_files::read_array(path("grown.mat")).get(),
                                 test::matrix(mxINT32_CLASS, {{2, 2, 0, 0, 0}, {0, 2, 0, 0, 0}}).get()));
    // Small whole distances are exact in single, the class of a distance TIFF then.
    EXPECT_TRUE(test::same_array(image_files::read_array(path("steps.tif")).get(),
                                 test::matrix(mxSINGLE_CLASS, {{0, 1, NAN, INFINITY, INFINITY}, {NAN, 2, NAN, NAN, NAN}}).get()));

    // A PNG cannot hold Inf or NaN, so the command must refuse the name before it floods anything,
    // which the missing g.tif shows.
    const run_result png = labelmex("marker-flood " + path("markers.tif") + " " + path("mask.png") + " -o " +
                                    path("g.tif") + " --distance " + path("steps.png"));
    EXPECT_NE(png.status, 0);
    EXPECT_NE(png.output.find("steps.png: distances need a TIFF (.tif) or a .mat file"), std::string::npos) << png.output;
    EXPECT_FALSE(fs::exists(path("g.tif"))) << "work done before the refusal";
}

void write_rgb_png(const std::string& file, unsigned format)
{
    // libpng's simplified interface wants the structure zeroed, with the version set, before it is
    // used.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 3;
    image.format = format;
    // PNG_IMAGE_SIZE works from the width, height and format set above, so the buffer fits both
    // uses: 3 bytes per pixel for RGB, 2 for grey with alpha.
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image), 90);
    // The row stride of 0 tells libpng that the rows follow one another without gaps.
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr));
}

void write_tiff(const std::string& file, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
                uint16_t format, uint16_t photometric)
{
    TIFF* t = TIFFOpen(file.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    // Samples of a pixel are stored together, so one scanline holds all channels and the sample
    // argument of the write below can stay 0.
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    // The scanline size depends on the tags, so it is asked for only after they are set. Four
    // pixels of one 4-bit sample make 2 bytes; four RGB pixels of 8 bits make 12.
    std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize(t)), 1);
    for (uint32_t y = 0; y < height; ++y) TIFFWriteScanline(t, row.data(), y, 0);
    TIFFWriteDirectory(t);
    TIFFClose(t);
}

// Each row pairs a file with part of the reason expected. The message must start with the file's
// name and be a single line, and the folder must be the same after all the runs.
TEST_F(Labelmex, BadFilesGiveOneLineNamingTheFileAndLeaveNoOutput)
{
    array_ptr big = embedded_host::create_array(mxUINT16_CLASS, 64, 64);
    // The cast wraps the product at 65536, which scatters the values: k = 9 gives 71271 and is
    // stored as 5735.
    for (int k = 0; k < 64 * 64; ++k) static_cast<uint16_t*>(mxGetData(big.get()))[k] = static_cast<uint16_t>(k * 7919);
    image_files::write_array(path("big.tif"), big.get(), "");
    image_files::write_array(path("big.png"), big.get(), "");
    image_files::write_array(path("two.mat:a"), big.get(), "a");
    image_files::write_array(path("b.mat"), big.get(), "b");
    fs::create_directory(path("folder.tif"));
    write_rgb_png(path("colour.png"), PNG_FORMAT_RGB);
    write_rgb_png(path("alpha.png"), PNG_FORMAT_GA);
    write_tiff(path("colour.tif"), 4, 3, 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB);
    write_tiff(path("channels.tif"), 4, 3, 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK);
    write_tiff(path("nibbles.tif"), 4, 3, 1, 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK);
    write_tiff(path("complex.tif"), 4, 3, 1, 32, SAMPLEFORMAT_COMPLEXINT, PHOTOMETRIC_MINISBLACK);
    // The sizes claimed are 2.8 and 2.5 thousand million pixels, more than an int32 can count.
    // Messages give rows first, so a width of 70000 and a height of 40000 read as 40000 x 70000.
    write_bytes(path("huge.tif"), tiff_header(70000, 40000));
    write_bytes(path("huge.png"), png_header(50000, 50000));
    write_bytes(path("text.tif"), "not an image at all\n");
    write_bytes(path("text.png"), "not an image at all\n");
    write_bytes(path("text.mat"), "not an image at all\n");
    struct row {
        std::string file;
        std::string reason;
    };
    const std::vector<row> rows = {
        {path("missing.tif"), "No such file or directory"},
        {path("folder.tif"), "is a folder: give the files (" + path("folder.tif") + "/*.tif)"},
        {truncated_copy(path("big.tif"), path("cut.tif")), "not a TIFF file, or a damaged one"},
        {truncated_copy(path("big.png"), path("cut.png")), "truncated or corrupt PNG"},
        {path("colour.png"),
         "the label image is 3 x 4 x 3, not 2-D (an RGB picture, or a stack of pages?); give a "
         "2-D label image, one value per pixel\n"},
        {path("colour.tif"), "the label image is 3 x 4 x 3, not 2-D"},
        {path("alpha.png"), "the label image is 3 x 4 x 2, not 2-D"},
        {path("channels.tif"), "the label image is 3 x 4 x 2, not 2-D"},
        {path("nibbles.tif"), "unsupported sample format (4-bit unsigned integer)"},
        {path("complex.tif"), "unsupported sample format (32-bit complex or unknown)"},
        {path("huge.tif"), "dimensions 40000 x 70000 too large"},
        {path("huge.png"), "dimensions 50000 x 50000 too large"},
        {path("text.tif"), "not a TIFF file, or a damaged one"},
        {path("text.png"), "not a PNG file"},
        {path("text.mat"), "not a readable .mat file"},
        {path("two.mat:z"), "no variable z; the file holds a"},
        {path("picture.jpg"), "unknown file type (use .tif, .png or .mat)"},
    };
    // Taken after the table of rows, because building the table also makes the truncated copies
    // cut.tif and cut.png; listed earlier, those would look like leftovers.
    const std::vector<std::string> before = files();
    for (const row& r : rows) {
        const run_result result = labelmex("fragment-merge " + r.file + " -o " + path("out.tif"));
        EXPECT_EQ(result.status, 1) << r.file;
        // The file as named, less the variable of a .mat location.
        const std::string file = r.file.substr(0, r.file.find(".mat:") == std::string::npos ? r.file.size()
                                                                                            : r.file.find(".mat:") + 4);
        // rfind from position 0 matches only at the very start. For two.mat:z the name expected is
        // two.mat, as the cut is made 4 characters after the start of ".mat:".
        EXPECT_EQ(result.output.rfind("labelmex: " + file + ": ", 0), 0u) << result.output;
        EXPECT_NE(result.output.find(r.reason), std::string::npos) << r.file << ": " << result.output;
        // One line feed in the whole output means one line and no further chatter.
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    }
    EXPECT_EQ(files(), before) << "an output or a partial file was left behind";

    // A .mat file of several variables must be told which.
    mat_t* pair = Mat_CreateVer(path("pair.mat").c_str(), nullptr, MAT_FT_MAT5);
    // The pair is written with matio directly, as two 1 x 1 doubles in one file.
    std::size_t dims[2] = {1, 1};
    double one = 1;
    for (const char* name : {"a", "b"}) {
        // The last argument, 0, makes matio copy the data, so both variables can be made from the
        // same `one`.
        matvar_t* v = Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, &one, 0);
        Mat_VarWrite(pair, v, MAT_COMPRESSION_NONE);
        Mat_VarFree(v);
    }
    // Closing completes the file, so it has to happen before the command reads it.
    Mat_Close(pair);
    const run_result several = labelmex("fragment-merge " + path("pair.mat") + " -o " + path("out.tif"));
    EXPECT_NE(several.output.find("holds several variables (a, b); name one as"), std::string::npos) << several.output;
}

// 70000 is above 65535, the most a 16-bit sample holds. A TIFF carries it as int32, so the input
// can be read and only the output is refused.
TEST_F(Labelmex, LabelsBeyond16BitsAreNotWrittenAsPng)
{
    array_ptr image = test::matrix(mxINT32_CLASS, {{70000, 0}, {0, 3}});
    image_files::write_array(path("wide.tif"), image.get(), "");
    const std::vector<std::string> before = files();
    const run_result r = labelmex("fragment-merge " + path("wide.tif") + " -o " + path("out.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("do not fit a 16-bit PNG; write a TIFF (.tif) or a .mat file"), std::string::npos) << r.output;
    // The refusal must not leave an empty or partial PNG behind.
    EXPECT_EQ(files(), before);
}

// The messages expected are taken from the plug-ins' own message tables, so a change of wording
// there needs no change here.
TEST_F(Labelmex, PluginErrorsArePrintedWithThePluginsName)
{
    // With --as-host the plug-in's own refusal comes through unchanged.
    image_files::write_array(path("negative.tif"), test::matrix(mxINT8_CLASS, {{1, -1}}).get(), "");
    run_result r = labelmex("fragment-merge --as-host " + path("negative.tif") + " -o " + path("out.tif"));
    EXPECT_EQ(r.status, 1);
    // The whole output is compared, so nothing may stand before or after the program's name, the
    // plug-in's name and its message.
    EXPECT_EQ(r.output, "labelmex: fragment_merge_mex: " + fragment_merge_messages().negative_label + "\n");

    // With --as-host a .mat mask is passed as it is: a double one is refused by the plug-in.
    image_files::write_array(path("m.tif"), test::matrix(mxUINT8_CLASS, {{1, 0, 0}}).get(), "");
    image_files::write_array(path("k.mat"), test::matrix(mxDOUBLE_CLASS, {{1, 1, 0}}).get(), "mask");
    r = labelmex("marker-flood --as-host " + path("m.tif") + " " + path("k.mat") + " -o " + path("g.tif"));
    EXPECT_EQ(r.output, "labelmex: marker_flood_mex: " + marker_flood_messages().mask_argument + "\n");
    // A refusal by the plug-in leaves no result file.
    EXPECT_FALSE(fs::exists(path("g.tif")));
}

// b.tif is never written, so the batch fails on its second file and must still repair the third.
TEST_F(Labelmex, BatchGoesOnPastABadFile)
{
    image_files::write_array(path("a.tif"), split_labels(mxUINT8_CLASS).get(), "");
    image_files::write_array(path("c.png"), split_labels(mxUINT16_CLASS).get(), "");
    const run_result r = labelmex("fragment-merge " + path("a.tif") + " " + path("b.tif") + " " + path("c.png") +
                                  " -o " + path("out") + " --format mat --preview " + path("pictures"));
    // One failed file is enough for status 1, even though two were repaired.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("labelmex: " + path("b.tif") + ": No such file or directory"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("fragment-merge: 2 repaired, 1 failed"), std::string::npos) << r.output;
    // One result serves for both files: a.tif and c.png hold the same labels in different classes,
    // and .mat keeps the plug-in's int32.
    array_ptr expected = repaired_directly(split_labels(mxUINT8_CLASS).get());
    EXPECT_TRUE(test::same_array(image_files::read_array(path("out/a.mat")).get(), expected.get()));
    EXPECT_TRUE(test::same_array(image_files::read_array(path("out/c.mat")).get(), expected.get()));
    // The failed file must leave no output, while both others get a picture as well as a result.
    EXPECT_FALSE(fs::exists(path("out/b.mat")));
    EXPECT_TRUE(fs::exists(path("pictures/a.png")));
    EXPECT_TRUE(fs::exists(path("pictures/c.png")));
}

// The demo's files and its printed figures are checked against a fresh repair of the labels.tif it
// wrote.
TEST_F(Labelmex, DemoWritesTheSampleResultsAndPictures)
{
    const run_result r = labelmex("demo " + path("demo"));
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"labels.tif", "markers.tif", "mask.png", "repaired.tif", "repaired_keep_cleared.tif",
                             "grown.tif", "distance.tif", "fragment_merge.png", "fragment_merge_keep_cleared.png",
                             "marker_flood.png"}) {
        EXPECT_TRUE(fs::exists(path(std::string("demo/") + name))) << name;
    }
    array_ptr labels = image_files::read_array(path("demo/labels.tif"));
    // Values only, since a TIFF of small labels is uint16 and the plug-in's result is int32.
    EXPECT_EQ(test::elements(image_files::read_array(path("demo/repaired.tif")).get()),
              test::elements(repaired_directly(labels.get()).get()));
    // The demo's figures are those the command reports on the sample.
    int cells = 0, split = 0;
    // sscanf returns how many numbers it filled in. Fewer than 2 means the first line has another
    // form, and cells and split could not be used below.
    ASSERT_EQ(std::sscanf(r.output.c_str(), "A sample of %d cells, %d of them split", &cells, &split), 2) << r.output;
    const run_result repair = labelmex("fragment-merge " + path("demo/labels.tif") + " -o " + path("again.tif"));
    ASSERT_EQ(repair.status, 0) << repair.output;
    // The figures are put into the form of the command's own report, so both programs' counts of
    // labels and split cells must agree on one file.
    EXPECT_NE(repair.output.find(": " + std::to_string(cells) + " labels, " + std::to_string(split) + " split, "),
              std::string::npos)
        << r.output << repair.output;
}

TEST_F(Labelmex, HelpSaysHowWithAnExample)
{
    // The empty entry asks for the help of the program itself, the others for that of each
    // command.
    for (const char* command : {"", "fragment-merge ", "marker-flood ", "demo "}) {
        const run_result r = labelmex(std::string(command) + "--help");
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.output.find("Example"), std::string::npos) << command;
    }
}

}  // namespace
