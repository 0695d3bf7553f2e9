// The fragment-merge preview explains itself: merged pieces outlined in
// white, cleared ones in red, a legend under the panels with both colours,
// at every scale (enlarged, reduced with rings, and 1:1 for large images
// with --preview-scale 1).
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "host_arrays.h"
#include "image_files.h"
#include "preview.h"

namespace {

using namespace cli_test;
using cli_test::labelmex;  // the command, not the namespace of its code
namespace preview = labelmex::pictures::preview;

using rgb = std::array<uint8_t, 3>;
const rgb white = {255, 255, 255}, red = {255, 0, 0};

rgb at(const preview::picture& p, int32_t x, int32_t y)
{
    const std::size_t k = 3 * (std::size_t(y) * p.width + x);
    return {p.rgb[k], p.rgb[k + 1], p.rgb[k + 2]};
}

// The cells (of `cell` picture pixels a side, from (x0, y0)) of the box
// [x0, x1) x [y0, y1) that hold a pixel of colour `c`.
std::set<std::pair<int32_t, int32_t>> cells_with(const preview::picture& p, const rgb& c, int32_t x0, int32_t x1,
                                                 int32_t y0, int32_t y1, int32_t cell)
{
    std::set<std::pair<int32_t, int32_t>> found;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            if (at(p, x, y) == c) found.emplace((y - y0) / cell, (x - x0) / cell);
        }
    }
    return found;
}

bool any_of(const preview::picture& p, const rgb& c, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    return !cells_with(p, c, x0, x1, y0, y1, 1).empty();
}

// A label image of `rows` x `cols` in 16 x 16 blocks, and the same with one
// pixel merged into another label and one cleared: what a repair leaves.
struct repair {
    array_ptr before, after;
};
repair blocks(int32_t rows, int32_t cols, std::pair<int32_t, int32_t> merged, std::pair<int32_t, int32_t> cleared)
{
    repair r{embedded_host::create_array(mxINT32_CLASS, rows, cols), nullptr};
    auto* v = static_cast<int32_t*>(mxGetData(r.before.get()));
    for (int32_t c = 0; c < cols; ++c) {
        for (int32_t k = 0; k < rows; ++k) v[std::size_t(c) * rows + k] = (k / 16) * 1000 + c / 16 + 1;
    }
    r.after = embedded_host::create_array(mxINT32_CLASS, rows, cols);
    auto* a = static_cast<int32_t*>(mxGetData(r.after.get()));
    std::copy(v, v + std::size_t(rows) * cols, a);
    a[std::size_t(merged.second) * rows + merged.first] = 999999;
    a[std::size_t(cleared.second) * rows + cleared.first] = 0;
    return r;
}

TEST(Preview, MergedAndClearedPiecesAreOutlinedInTheirOwnColoursWithALegend)
{
    // Label 1's stray pixel above 2 is merged into 2, its lone pixel at the
    // bottom cleared; 8 columns are drawn 12 pixels a cell.
    const array_ptr before = three_pieces();
    const array_ptr after = repaired_directly(before.get());
    ASSERT_EQ(test::element(after.get(), 4 * 7 + 1), 2);
    ASSERT_EQ(test::element(after.get(), 6 * 7 + 5), 0);
    const preview::picture p = preview::fragment_merge_picture(before.get(), after.get());
    const int32_t cell = 12, top = 12 + 11, right = 2 * 12 + 8 * cell, bottom = top + 7 * cell;
    EXPECT_EQ(cells_with(p, white, right, right + 8 * cell, top, bottom, cell),
              (std::set<std::pair<int32_t, int32_t>>{{1, 4}}));
    EXPECT_EQ(cells_with(p, red, right, right + 8 * cell, top, bottom, cell),
              (std::set<std::pair<int32_t, int32_t>>{{5, 6}}));
    EXPECT_FALSE(any_of(p, red, 0, right, top, bottom)) << "the before panel is outlined";
    // The legend under the panels: a square of each colour.
    EXPECT_TRUE(any_of(p, white, 12, 12 + 7, bottom, p.height));
    EXPECT_TRUE(any_of(p, red, 12, 12 + 7, bottom, p.height));
    // The caption and legend fit the picture, which widens for them.
    EXPECT_GT(p.width, 2 * (8 * cell) + 3 * 12);
    EXPECT_FALSE(any_of(p, white, p.width - 12, p.width, 0, p.height)) << "text cut at the right edge";
}

TEST(Preview, PiecesKeptUnderNewLabelsAreOutlinedInCyanWithTheirOwnLegend)
{
    // --keep-cleared gives the lone pixel of label 1 the new label 3.
    const array_ptr before = three_pieces();
    const array_ptr after = repaired_directly(before.get());
    static_cast<int32_t*>(mxGetData(after.get()))[6 * 7 + 5] = 3;
    const rgb cyan = {0, 255, 255};
    const int32_t cell = 12, top = 12 + 11, right = 2 * 12 + 8 * cell, bottom = top + 7 * cell;
    const preview::picture kept = preview::fragment_merge_picture(before.get(), after.get(), preview::automatic, 3);
    EXPECT_EQ(cells_with(kept, cyan, right, right + 8 * cell, top, bottom, cell),
              (std::set<std::pair<int32_t, int32_t>>{{5, 6}}));
    EXPECT_EQ(cells_with(kept, white, right, right + 8 * cell, top, bottom, cell),
              (std::set<std::pair<int32_t, int32_t>>{{1, 4}}));
    EXPECT_FALSE(any_of(kept, red, right, right + 8 * cell, top, bottom));
    EXPECT_TRUE(any_of(kept, cyan, 12, 12 + 7, bottom, kept.height)) << "no cyan square in the legend";
    // Without new labels to show, the picture has no cyan at all: a new
    // label reads as a merge, as the repair alone would never make one.
    const preview::picture plain = preview::fragment_merge_picture(before.get(), after.get());
    EXPECT_FALSE(any_of(plain, cyan, 0, plain.width, 0, plain.height));
}

TEST(Preview, LargeImagesAreReducedWithRingsOrShownWholeAtOneToOne)
{
    const int32_t n = 2048;
    const repair r = blocks(n, n, {300, 1000}, {1500, 200});
    // Reduced 1:2 by default: rings two panel pixels out, each in its colour.
    const preview::picture reduced = preview::fragment_merge_picture(r.before.get(), r.after.get());
    const int32_t half = n / 2, top = 12 + 18, right = 2 * 12 + half;
    EXPECT_EQ(reduced.width, 2 * half + 3 * 12);
    for (const auto& [row, column, colour] : {std::tuple{300, 1000, white}, std::tuple{1500, 200, red}}) {
        const int32_t x = right + column / 2, y = top + row / 2;
        for (const auto& [dx, dy] : {std::pair{-2, 0}, std::pair{2, 0}, std::pair{0, -2}, std::pair{0, 2}}) {
            EXPECT_EQ(at(reduced, x + dx, y + dy), colour) << row << ", " << column << ": " << dx << ", " << dy;
        }
    }
    EXPECT_FALSE(
        any_of(reduced, red, right + 1000 / 2 - 3, right + 1000 / 2 + 4, top + 300 / 2 - 3, top + 300 / 2 + 4));

    // 1:1: every pixel, the changed ones outlined where they are.
    const preview::picture whole = preview::fragment_merge_picture(r.before.get(), r.after.get(), 1);
    const int32_t full_right = 2 * 12 + n;
    EXPECT_EQ(whole.width, 2 * n + 3 * 12);
    EXPECT_EQ(at(whole, full_right + 1000, top + 300), white);
    EXPECT_EQ(at(whole, full_right + 200, top + 1500), red);
    EXPECT_EQ(cells_with(whole, red, full_right, full_right + n, top, top + n, 1),
              (std::set<std::pair<int32_t, int32_t>>{{1500, 200}}));

    // 1:4, asked for.
    EXPECT_EQ(preview::fragment_merge_picture(r.before.get(), r.after.get(), 4).width, 2 * (n / 4) + 3 * 12);
}

TEST_F(Labelmex, PreviewScaleTakesEveryPixelOfALargeImage)
{
    const repair r = blocks(1100, 1300, {5, 5}, {50, 50});
    image_files::write_array(path("big.tif"), r.before.get(), "");
    // By default 1:2 (1300 columns fit 1024 so), else as asked.
    for (const auto& [option, width] : {std::pair{"", 2 * 650 + 36}, std::pair{" --preview-scale 1", 2 * 1300 + 36},
                                        std::pair{" --preview-scale 4", 2 * 325 + 36}}) {
        const run_result done = labelmex("fragment-merge " + path("big.tif") + " -o " + path("out.tif") + " -q" +
                                         option + " --preview " + path("pv.png"));
        ASSERT_EQ(done.status, 0) << done.output;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path("pv.png").c_str()));
        EXPECT_EQ(image.width, static_cast<uint32_t>(width)) << option;
        png_image_free(&image);
    }
}

}  // namespace
