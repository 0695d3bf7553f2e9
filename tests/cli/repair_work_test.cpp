// The repair's work estimate: the label windows' total against a plain
// count, the same for renumbered labels, nothing said of arguments the
// plug-in refuses; and the command's word before a long repair.
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "host_arrays.h"
#include "image_files.h"
#include "label_renumbering.h"
#include "repair_work.h"

namespace {

using namespace cli_test;

// Each label's box grown by one pixel and clipped to the image, summed, from
// labels already converted to int32 (column-major).
int64_t plain_window_pixels(const std::vector<int32_t>& labels, int32_t M, int32_t N)
{
    struct box {
        int32_t r0, r1, c0, c1;
    };
    std::map<int32_t, box> boxes;
    for (int32_t c = 0; c < N; ++c) {
        for (int32_t r = 0; r < M; ++r) {
            const int32_t v = labels[static_cast<std::size_t>(c) * M + r];
            if (v < 0) return 0;
            if (v == 0) continue;
            auto found = boxes.find(v);
            if (found == boxes.end()) {
                boxes[v] = {r, r, c, c};
                continue;
            }
            box& b = found->second;
            b = {std::min(b.r0, r), std::max(b.r1, r), std::min(b.c0, c), std::max(b.c1, c)};
        }
    }
    int64_t total = 0;
    for (const auto& [label, b] : boxes) {
        const int64_t h = std::min(b.r1 + 1, M - 1) - std::max(b.r0 - 1, 0) + 1;
        const int64_t w = std::min(b.c1 + 1, N - 1) - std::max(b.c0 - 1, 0) + 1;
        total += h * w;
    }
    return total;
}

// The plug-in's conversion of the values the tests use: floating-point
// values truncated toward zero, NaN to the most negative int32; uint32
// wrapping from 2^31 on.
int32_t as_plugin_label(mxClassID c, double v)
{
    if (c == mxDOUBLE_CLASS || c == mxSINGLE_CLASS) {
        return std::isnan(v) ? INT32_MIN : static_cast<int32_t>(std::trunc(v));
    }
    if (c == mxUINT32_CLASS) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<int32_t>(v);
}

TEST(RepairWork, WindowTotalsMatchAPlainCountOnRandomImages)
{
    struct row {
        mxClassID class_id;
        std::vector<double> palette;  // 0 among them, drawn at random
    };
    const std::vector<row> rows = {
        {mxUINT8_CLASS, {0, 0, 1, 2, 3, 7}},
        {mxUINT16_CLASS, {0, 1, 2, 300, 65535}},
        // Labels beyond the pixel count: the estimate's hash, not its table.
        {mxINT32_CLASS, {0, 5, 900, 2147483647, 123456789}},
        {mxUINT32_CLASS, {0, 4, 4000000000.0}},  // wraps negative: refused
        // 1.2 and 1.7 are one label to the plug-in.
        {mxDOUBLE_CLASS, {0, 1.2, 1.7, 2.9, 40}},
        {mxSINGLE_CLASS, {0, 0.5, 3, -0.5}},  // both truncate to 0
        {mxDOUBLE_CLASS, {0, 2, NAN}},        // NaN converts negative: refused
    };
    const std::vector<std::pair<int32_t, int32_t>> sizes = {{1, 1}, {1, 9}, {7, 1}, {2, 2}, {13, 17}, {40, 33}};
    std::mt19937 rng(2024);
    int refused = 0, counted = 0, renumbered = 0;
    for (const row& r : rows) {
        for (const auto& [M, N] : sizes) {
            for (int repeat = 0; repeat < 4; ++repeat) {
                std::vector<double> values(static_cast<std::size_t>(M) * N);
                for (double& v : values) v = r.palette[rng() % r.palette.size()];
                array_ptr image = test::from_values(r.class_id, M, N, values);
                std::vector<int32_t> labels(values.size());
                for (std::size_t i = 0; i < values.size(); ++i) labels[i] = as_plugin_label(r.class_id, values[i]);
                const repair_work::estimate e = repair_work::of(image.get());
                const int64_t expected = plain_window_pixels(labels, M, N);
                EXPECT_EQ(e.window_pixels, expected) << test::class_name(r.class_id) << " " << M << " x " << N;
                EXPECT_EQ(e.image_pixels, int64_t{M} * N);
                (expected == 0 ? refused : counted) += 1;

                // The command hands the plug-in ranks in place of large
                // labels: the same windows.
                const labelmex::jobs::renumbering ranks = labelmex::jobs::renumber_if_sparse(image.get());
                if (ranks.ranks) {
                    EXPECT_EQ(repair_work::of(ranks.ranks.get()).window_pixels, expected);
                    ++renumbered;
                }
            }
        }
    }
    EXPECT_GT(refused, 10);
    EXPECT_GT(counted, 60);
    EXPECT_GT(renumbered, 10);
}

TEST(RepairWork, NothingIsSaidOfWhatThePluginRefuses)
{
    std::vector<array_ptr> refused;
    refused.push_back(test::matrix(mxINT16_CLASS, {{1, -1}}));
    refused.push_back(test::matrix(mxUINT8_CLASS, {{0, 0}, {0, 0}}));  // no label at all
    refused.push_back(test::matrix(mxLOGICAL_CLASS, {{1, 1}}));
    refused.push_back(test::matrix(mxCHAR_CLASS, {{1, 1}}));
    refused.push_back(test::matrix(mxINT64_CLASS, {{1, 1}}));
    refused.push_back(embedded_host::create_array(mxDOUBLE_CLASS, 2, 2, mxCOMPLEX));
    refused.push_back(embedded_host::create_sparse(mxDOUBLE_CLASS, 2, 2));
    refused.push_back(embedded_host::create_array(mxUINT8_CLASS, 0, 3));
    refused.push_back(embedded_host::create_array_nd(mxUINT8_CLASS, {2, 2, 2}));
    for (const array_ptr& a : refused) {
        const repair_work::estimate e = repair_work::of(a.get());
        EXPECT_EQ(e.window_pixels, 0) << test::class_name(mxGetClassID(a.get()));
        EXPECT_EQ(repair_work::warning(e), "");
    }
    // A trailing dimension of 1 is still an image, as the plug-in takes it.
    array_ptr page = embedded_host::create_array_nd(mxUINT8_CLASS, {2, 3, 1});
    static_cast<uint8_t*>(mxGetData(page.get()))[0] = 4;
    EXPECT_EQ(repair_work::of(page.get()).window_pixels, 4);
}

TEST(RepairWork, WarnsAboveAHundredTimesTheImage)
{
    EXPECT_EQ(repair_work::warning({6553600, 65536}), "");
    EXPECT_EQ(repair_work::warning({6553601, 65536}),
              "the labels' windows cover 6553601 pixels, 100 times the image's 65536; the repair may take long "
              "(Ctrl-C stops it)");
    EXPECT_EQ(repair_work::warning({int64_t{1} << 62, int64_t{1} << 31}),
              "the labels' windows cover 4611686018427387904 pixels, 2147483648 times the image's 2147483648; "
              "the repair may take long (Ctrl-C stops it)");
    EXPECT_EQ(repair_work::warning({}), "");
}

// Label k at (r, c) in the top half and at (m-1-r, m-1-c): every label in
// two pieces whose box reaches across the middle of the image.
array_ptr corner_pairs(int32_t m)
{
    array_ptr a = embedded_host::create_array(mxUINT16_CLASS, m, m);
    auto* v = static_cast<uint16_t*>(mxGetData(a.get()));
    uint16_t k = 0;
    for (int32_t r = 0; r < m / 2; ++r) {
        for (int32_t c = 0; c < m; ++c) {
            ++k;
            v[static_cast<std::size_t>(c) * m + r] = k;
            v[static_cast<std::size_t>(m - 1 - c) * m + (m - 1 - r)] = k;
        }
    }
    return a;
}

std::string file_text(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(Labelmex, ALongRepairIsAnnouncedOnStandardErrorBeforeItStarts)
{
    array_ptr corners = corner_pairs(64);
    std::vector<int32_t> labels;
    for (double v : test::elements(corners.get())) labels.push_back(static_cast<int32_t>(v));
    const int64_t windows = plain_window_pixels(labels, 64, 64);
    ASSERT_GT(windows, 100 * 4096);
    image_files::write_array(path("corners.tif"), corners.get(), "");
    image_files::write_array(path("cells.tif"), split_labels(mxUINT8_CLASS).get(), "");
    const std::string warning = ": warning: the labels' windows cover " + std::to_string(windows) + " pixels, " +
                                std::to_string(windows / 4096) +
                                " times the image's 4096; the repair may take long (Ctrl-C stops it)\n";

    const auto run = [&](const std::string& arguments) {
        const int status = std::system((std::string(LABELMEX_COMMAND) + " " + arguments + " > " + path("out.txt") +
                                        " 2> " + path("err.txt"))
                                           .c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arguments << "\n" << file_text(path("err.txt"));
        return std::make_pair(file_text(path("out.txt")), file_text(path("err.txt")));
    };

    auto [out, err] = run("fragment-merge " + path("corners.tif") + " -o " + path("repaired.tif"));
    EXPECT_EQ(err, "labelmex: " + path("corners.tif") + warning);
    EXPECT_NE(out.find("2048 labels, 2048 split"), std::string::npos) << out;
    // Only announced: the result is the plug-in's own.
    EXPECT_EQ(test::elements(image_files::read_array(path("repaired.tif")).get()),
              test::elements(repaired_directly(corners.get()).get()));

    // --quiet means errors only.
    std::tie(out, err) = run("fragment-merge " + path("corners.tif") + " -o " + path("quiet.tif") + " -q");
    EXPECT_EQ(out + err, "");

    // In a batch the worker that meets the file says it, once; an
    // ordinary segmentation goes without a word.
    std::tie(out, err) = run("fragment-merge " + path("corners.tif") + " " + path("cells.tif") + " -o " +
                             path("batch") + " -j 2");
    EXPECT_EQ(err, "labelmex: " + path("corners.tif") + warning);
    std::tie(out, err) = run("fragment-merge " + path("cells.tif") + " -o " + path("cells_out.tif"));
    EXPECT_EQ(err, "");
}

}  // namespace
