// What the command does with label values before and after the plug-in
// call: refusing values the int32 conversion would change, narrowing
// numpy's 64-bit integers, renumbering huge labels, choosing output
// classes, and pages, batches and sizes worked out before any work.
#include <matio.h>
#include <tiffio.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "host_arrays.h"
#include "image_files.h"
#include "plugin_messages.h"

namespace {

using namespace cli_test;
using cli_test::labelmex;  // the command, not the namespace of its code

bool has(const run_result& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// Every element comes back as a double, so the stored class is lost. Tests that care about the
// class use same_array or mxGetClassID.
std::vector<double> values_of(const std::string& location) { return test::elements(image_files::read_array(location).get()); }

// Random labels from `palette` (0 among them) on an M x N image: most labels
// fall into many pieces, so the repair has work to do everywhere.
array_ptr random_labels(mxClassID class_id, int rows, int cols, const std::vector<double>& palette, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<double> v(static_cast<std::size_t>(rows) * cols);
    // Each entry of the palette is equally likely, so listing a value twice doubles its share:
    // with {0, 0, 3, ...} of eight entries about a quarter of the pixels are 0. The palette must
    // not be empty, as its size is the divisor.
    for (double& x : v) x = palette[rng() % palette.size()];
    return test::from_values(class_id, rows, cols, v);
}

// Compares the command with a direct call where both can run, then takes the largest int32 label,
// where a direct call would need far too much memory, and derives the expected result from a small
// image instead.
TEST_F(Labelmex, HugeLabelsAreRenumberedForTheCallWithTheSameResult)
{
    // Both ways fit in memory here (largest label 2^21): the renumbered
    // call through the command must equal the plug-in on the labels as
    // they are.
    const std::vector<double> palette = {0, 0, 3, 900, 901, 65536, 2097152, 70000};
    // The palette has seven different values, 0 among them, and the largest, 2097152, fits all
    // three classes. One set of labels thus tests each class, on images of 10 to 15 rows.
    for (mxClassID c : {mxUINT32_CLASS, mxINT32_CLASS, mxDOUBLE_CLASS}) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            array_ptr image = random_labels(c, 9 + static_cast<int>(seed), 14, palette, seed);
            image_files::write_array(path("in.tif"), image.get(), "");
            const run_result r = labelmex("fragment-merge " + path("in.tif") + " -o " + path("out.mat"));
            ASSERT_EQ(r.status, 0) << r.output;
            EXPECT_TRUE(test::same_array(image_files::read_array(path("out.mat")).get(), repaired_directly(image.get()).get()))
                << test::class_name(c) << " seed " << seed;
        }
    }
    // One pixel of 2^31 - 1: the plug-in alone would size its tables by
    // that value (gigabytes); through the command it takes no more memory
    // than any small image.
    array_ptr big = test::matrix(mxINT32_CLASS, {{0, 5, 5, 0}, {5, 0, 2147483647, 5}, {0, 5, 5, 0}});
    image_files::write_array(path("big.tif"), big.get(), "");
    // The second argument goes in front of the command, so the limit holds for the process it
    // starts. ulimit -v counts units of 1024 bytes: 2000000 of them are 2048000000 bytes, less
    // than a table of 2^31 entries would take even at one byte each. The run can pass only if no
    // such table is made.
    const run_result r = labelmex("fragment-merge " + path("big.tif") + " -o " + path("big.mat"), "ulimit -v 2000000; ");
    ASSERT_EQ(r.status, 0) << r.output;
    // The same image with 6 in place of 2^31 - 1 has the same order of
    // labels, so the same repair, with 6 standing for the big label.
    array_ptr small = test::matrix(mxINT32_CLASS, {{0, 5, 5, 0}, {5, 0, 6, 5}, {0, 5, 5, 0}});
    std::vector<int32_t> expected = test::int32_elements(repaired_directly(small.get()).get());
    for (int32_t& v : expected) v = v == 6 ? 2147483647 : v;
    EXPECT_EQ(test::int32_elements(image_files::read_array(path("big.mat")).get()), expected);
}

// Each bad value is tried with both commands, and the whole output is compared, so the count, the
// position, the printed value and the advice are all fixed, and no second message may follow.
TEST_F(Labelmex, ValuesTheConversionWouldChangeAreRefusedWithWhereTheFirstIs)
{
    struct row {
        mxClassID class_id;
        double bad;
        std::string shown;
    };
    // The finite values sit just where a conversion would go wrong: 2147483648 is one above the
    // largest int32, and 3e9 fits uint32 but not int32. The fractions 2.5 and 0.25 are exact in
    // binary, so they print without rounding digits.
    const std::vector<row> rows = {
        {mxDOUBLE_CLASS, NAN, "NaN"},          {mxDOUBLE_CLASS, INFINITY, "Inf"}, {mxSINGLE_CLASS, -INFINITY, "-Inf"},
        {mxDOUBLE_CLASS, 2.5, "2.5"},          {mxSINGLE_CLASS, 0.25, "0.25"},   {mxDOUBLE_CLASS, -3e9, "-3000000000"},
        {mxUINT32_CLASS, 3e9, "3000000000"},   {mxDOUBLE_CLASS, 2147483648.0, "2147483648"},
    };
    for (const row& r : rows) {
        // Two bad pixels; the first in column-major order is row 2, column 3.
        array_ptr image = test::matrix(r.class_id, {{1, 1, 0, r.bad}, {1, 0, r.bad, 0}, {0, 0, 1, 1}});
        // The bad pixels are at row 1, column 4 and at row 2, column 3. A scan along rows would
        // meet the first of these, so the expected position also checks the column-major order.
        image_files::write_array(path("in.tif"), image.get(), "");
        // The mask has the same 3 x 4 size as the labels and is 1 throughout, so nothing but the
        // bad values can make marker-flood fail.
        image_files::write_array(path("mask.png"), test::matrix(mxUINT8_CLASS, {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}).get(), "");
        // The two commands must give the same text, since the check concerns the label image and
        // not the plug-in called afterwards.
        for (const std::string& command : {"fragment-merge " + path("in.tif"), "marker-flood " + path("in.tif") + " " + path("mask.png")}) {
            const run_result result = labelmex(command + " -o " + path("out.tif"));
            EXPECT_EQ(result.status, 1) << command;
            EXPECT_EQ(result.output, "labelmex: " + path("in.tif") +
                                         ": 2 pixels the conversion to int32 would change (NaN, infinities, fractions or values "
                                         "outside -2147483648..2147483647); the first, at row 2, column 3 (1-based), holds " +
                                         r.shown + "; give --as-host to pass them unchanged, as a MATLAB or Octave call would\n")
                << test::class_name(r.class_id);
        }
    }
    // --as-host: what a host call gives. A NaN marker grows as label
    // -2^31; a uint32 label of 3e9 is a negative label to fragment_merge_mex.
    image_files::write_array(path("nan.tif"), test::matrix(mxDOUBLE_CLASS, {{NAN, 0, 0}}).get(), "");
    image_files::write_array(path("all.png"), test::matrix(mxUINT8_CLASS, {{1, 1, 1}}).get(), "");
    ASSERT_EQ(labelmex("marker-flood --as-host " + path("nan.tif") + " " + path("all.png") + " -o " + path("g.tif")).status, 0);
    // The one marker reaches all three pixels because the mask is 1 everywhere, so the converted
    // value appears three times.
    EXPECT_EQ(values_of(path("g.tif")), (std::vector<double>{-2147483648.0, -2147483648.0, -2147483648.0}));
    image_files::write_array(path("u32.tif"), test::matrix(mxUINT32_CLASS, {{3e9, 1}}).get(), "");
    const run_result host = labelmex("fragment-merge --as-host " + path("u32.tif") + " -o " + path("f.tif"));
    // With the command's own check off, the refusal comes from the plug-in. Its wording is taken
    // from fragment_merge_messages(), so this test follows a change of the text there.
    EXPECT_EQ(host.output, "labelmex: fragment_merge_mex: " + fragment_merge_messages().negative_label + "\n");
}

// An int64 or uint64 variable as numpy or MATLAB writes it.
void write_mat_64(const std::string& file, bool is_signed, const std::vector<int64_t>& values, std::size_t rows)
{
    mat_t* m = Mat_CreateVer(file.c_str(), nullptr, MAT_FT_MAT5);
    std::size_t dims[2] = {rows, values.size() / rows};
    std::vector<int64_t> data = values;
    // The last argument, 0, asks matio to copy the data, so Mat_VarFree does not touch the local
    // vector.
    matvar_t* v = Mat_VarCreate("labels", is_signed ? MAT_C_INT64 : MAT_C_UINT64, is_signed ? MAT_T_INT64 : MAT_T_UINT64, 2,
                                dims, data.data(), 0);
    Mat_VarWrite(m, v, MAT_COMPRESSION_ZLIB);
    Mat_VarFree(v);
    // Closing completes the file, which has to happen before the command opens it.
    Mat_Close(m);
}

// The same labels go in as int64 and as uint64 and must give the result of the int32 image. Two
// values out of range are then planted to check the refusal.
TEST_F(Labelmex, SixtyFourBitLabelsAreTakenWhenEveryValueFitsInt32)
{
    // split_labels, column-major, as int64 and as uint64.
    array_ptr image = split_labels(mxINT32_CLASS);
    const std::vector<int32_t> v32 = test::int32_elements(image.get());
    const std::vector<int64_t> v64(v32.begin(), v32.end());
    for (bool is_signed : {true, false}) {
        // The 5 is the row count of split_labels, which turns the flat list back into the same
        // matrix.
        write_mat_64(path("l.mat"), is_signed, v64, 5);
        const run_result r = labelmex("fragment-merge " + path("l.mat") + " -o " + path("out.mat"));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(test::same_array(image_files::read_array(path("out.mat")).get(), repaired_directly(image.get()).get()));
    }
    std::vector<int64_t> wide = v64;
    // Index 7 is 1 * 5 + 2, counted from 0, hence row 3, column 2. The value is 2^32, whose low 32
    // bits are all 0: cutting it down to int32 would silently make the pixel background.
    wide[7] = 4294967296;  // row 3, column 2
    // Index 12 is 2 * 5 + 2, row 3 of column 3. It comes later in column-major order, so it adds
    // to the count of 2 but is not the value that the message shows.
    wide[12] = -5000000000;
    write_mat_64(path("wide.mat"), true, wide, 5);
    const run_result r = labelmex("fragment-merge " + path("wide.mat") + " -o " + path("out.mat"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r, "wide.mat: value 4294967296 at row 3, column 2 (1-based) does not fit int32 (2 pixels in all)"))
        << r.output;
}

// Checks the class of the written labels at the limits of the types, then the class of the
// distances, which depends on the file type and on --distance-type.
TEST_F(Labelmex, DefaultOutputClassesAreTheNarrowestThatHoldEveryValue)
{
    struct row {
        std::vector<double> labels;
        std::string options;
        mxClassID expected;
    };
    // 65535 is the largest uint16 value and 65536 the first beyond it, so the first two rows lie
    // on either side of the switch. The rows with 200 ask for a class, and it must be used even
    // when wider than needed.
    const std::vector<row> rows = {
        {{0, 1, 65535}, "", mxUINT16_CLASS},
        {{0, 1, 65536}, "", mxINT32_CLASS},
        {{0, 1, 200}, "--type uint8", mxUINT8_CLASS},
        {{0, 1, 200}, "--type int32", mxINT32_CLASS},
        {{0, 1, 200}, "--type double", mxDOUBLE_CLASS},
    };
    for (const row& r : rows) {
        // The input is int32 in every row, so the output class cannot just be copied from it. Each
        // label is a single pixel and so in one piece, which leaves the repair nothing to change,
        // and the labels must come back as they went in.
        array_ptr image = test::from_values(mxINT32_CLASS, 1, 3, r.labels);
        image_files::write_array(path("in.tif"), image.get(), "");
        const run_result result = labelmex("fragment-merge " + path("in.tif") + " -o " + path("out.tif") + " " + r.options);
        ASSERT_EQ(result.status, 0) << result.output;
        array_ptr out = image_files::read_array(path("out.tif"));
        EXPECT_EQ(mxGetClassID(out.get()), r.expected) << r.options;
        EXPECT_EQ(test::elements(out.get()), r.labels);
    }
    image_files::write_array(path("in.tif"), test::matrix(mxINT32_CLASS, {{0, 300}}).get(), "");
    const run_result refused = labelmex("fragment-merge " + path("in.tif") + " -o " + path("out.tif") + " --type uint8");
    // Status 1 and not a usage error: --type uint8 is a valid option, and whether it fits is known
    // only from the values, here 300 against a limit of 255.
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(has(refused, "the value 300 at row 1, column 2 (1-based) does not fit uint8")) << refused.output;

    // Distances: single while exact, double beyond 2^24 steps; Inf and NaN kept.
    image_files::write_array(path("m.tif"), test::matrix(mxUINT8_CLASS, {{1, 0, 0, 0}}).get(), "");
    // With the marker on the first pixel and the mask 1 1 0 1, each kind of distance occurs once:
    // 0 on the marker, 1 for the next pixel, NaN outside the mask, and Inf for the last pixel,
    // which is inside but cut off from the marker.
    image_files::write_array(path("k.png"), test::matrix(mxUINT8_CLASS, {{1, 1, 0, 1}}).get(), "");
    // The string ends in "--distance " so that each use below completes it with a file name and,
    // where needed, further options.
    const std::string flood = "marker-flood " + path("m.tif") + " " + path("k.png") + " -o " + path("g.tif") + " --distance ";
    // Single precision holds every whole number up to 2^24 = 16777216 but not 16777217. The
    // distances here stay far below that, so the default for .tif is single.
    ASSERT_EQ(labelmex(flood + path("d.tif")).status, 0);
    EXPECT_TRUE(test::same_array(image_files::read_array(path("d.tif")).get(),
                                 test::matrix(mxSINGLE_CLASS, {{0, 1, NAN, INFINITY}}).get()));
    // The same values as before would fit single, so the class found next comes from the option.
    ASSERT_EQ(labelmex(flood + path("d.tif") + " --distance-type double").status, 0);
    EXPECT_EQ(mxGetClassID(image_files::read_array(path("d.tif")).get()), mxDOUBLE_CLASS);
    ASSERT_EQ(labelmex(flood + path("d.mat")).status, 0);
    EXPECT_EQ(mxGetClassID(image_files::read_array(path("d.mat")).get()), mxDOUBLE_CLASS) << ".mat keeps the plug-in's class";
}

// Builds a stack of three random pages, checks that it is refused as one image, and then that
// --each-page gives for each page what a direct call on that page gives.
TEST_F(Labelmex, MultiPageFilesAreRefusedUnlessEachPageIsAskedFor)
{
    std::vector<array_ptr> pages;
    for (unsigned seed = 1; seed <= 3; ++seed) pages.push_back(random_labels(mxUINT16_CLASS, 6, 8, {0, 1, 2, 3}, seed));
    {
        // The block ends the staged file's life, after commit(), before any command reads the
        // stack.
        image_files::staged_file out(path("stack.tif"));
        image_files::write_pages(out, path("stack.tif"), {pages[0].get(), pages[1].get(), pages[2].get()}, "");
        out.commit();
    }
    const run_result refused = labelmex("fragment-merge " + path("stack.tif") + " -o " + path("out.tif"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(has(refused, "stack.tif: 3 pages; a label image is one 2-D page (give --each-page")) << refused.output;

    // Both output types must keep all three pages in order. They may store different classes, so
    // the pages are compared by value alone.
    for (const char* out : {"out.tif", "out.mat"}) {
        const run_result r = labelmex("fragment-merge --each-page " + path("stack.tif") + " -o " + path(out));
        ASSERT_EQ(r.status, 0) << r.output;
        image_files::read_options all;
        all.each_page = true;
        std::vector<array_ptr> back = image_files::read_pages(path(out), all);
        // An assertion that stops the test, since the loop below indexes three pages.
        ASSERT_EQ(back.size(), 3u) << out;
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(test::elements(back[k].get()), test::elements(repaired_directly(pages[k].get()).get())) << out << " page " << k + 1;
        }
    }
    // marker-flood: one mask page per marker page.
    const run_result flood = labelmex("marker-flood --each-page " + path("stack.tif") + " " + path("stack.tif") + " -o " +
                                      path("g.tif") + " --distance " + path("d.tif"));
    // The stack is given both as markers and as mask, so a pixel is inside exactly where it
    // already has a label. Nothing has room to grow, and the distances are 0 on the labels and NaN
    // elsewhere; what is tested is that page k goes with mask page k.
    ASSERT_EQ(flood.status, 0) << flood.output;
    image_files::read_options all;
    all.each_page = true;
    std::vector<array_ptr> grown = image_files::read_pages(path("g.tif"), all);
    std::vector<array_ptr> steps = image_files::read_pages(path("d.tif"), all);
    ASSERT_EQ(grown.size(), 3u);
    ASSERT_EQ(steps.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        array_ptr mask = embedded_host::create_array(mxLOGICAL_CLASS, 6, 8);
        // Builds by hand the mask that the command should derive from a label page: every non-zero
        // value counts as inside. The 48 is the 6 x 8 pixels of a page.
        for (std::size_t i = 0; i < 48; ++i) mxGetLogicals(mask.get())[i] = test::element(pages[k].get(), i) != 0;
        std::vector<array_ptr> direct = flooded_directly(pages[k].get(), mask.get());
        EXPECT_EQ(test::elements(grown[k].get()), test::elements(direct[0].get()));
        // The direct distances are turned to single first, the class that a .tif gets by default.
        // same_array also accepts NaN against NaN, which comparing the element vectors would not.
        EXPECT_TRUE(test::same_array(steps[k].get(), test::from_values(mxSINGLE_CLASS, 6, 8, test::elements(direct[1].get())).get()));
    }
}

// The output name keeps the stem and drops both folder and extension, so all three inputs lead to
// out/a.tif. The message is expected to name the first two of them.
TEST_F(Labelmex, ABatchWhoseInputsShareAnOutputNameIsRefusedNamingBoth)
{
    fs::create_directories(path("sub"));
    image_files::write_array(path("a.png"), split_labels(mxUINT8_CLASS).get(), "");
    image_files::write_array(path("a.tif"), split_labels(mxUINT8_CLASS).get(), "");
    image_files::write_array(path("sub/a.tif"), split_labels(mxUINT8_CLASS).get(), "");
    const run_result r = labelmex("fragment-merge " + path("a.png") + " " + path("a.tif") + " " + path("sub/a.tif") +
                                  " -o " + path("out"));
    EXPECT_EQ(r.status, usage_error);
    EXPECT_TRUE(has(r, path("a.png") + " and " + path("a.tif") + " would both be written to " + path("out") + "/a.tif"))
        << r.output;
    // The clash shows in the names alone, so the command must stop before it creates the output
    // folder.
    EXPECT_FALSE(fs::exists(path("out")));
}

// Sizes are given as rows x columns, and the mask is the file blamed, with the marker image in
// brackets. The status is 1 and not usage_error, because the command line is correct and the sizes
// are known only from the files.
TEST_F(Labelmex, MarkersAndMaskOfDifferentSizesAreNamedWithBothSizes)
{
    image_files::write_array(path("m.tif"), test::matrix(mxUINT8_CLASS, {{1, 0, 0}}).get(), "");
    image_files::write_array(path("k.png"), test::matrix(mxUINT8_CLASS, {{1, 1}}).get(), "");
    const run_result r = labelmex("marker-flood " + path("m.tif") + " " + path("k.png") + " -o " + path("g.tif"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "labelmex: " + path("k.png") + ": the mask is 1 x 2 and the marker image 1 x 3 (" +
                            path("m.tif") + "); give them the same size\n");
}

}  // namespace
