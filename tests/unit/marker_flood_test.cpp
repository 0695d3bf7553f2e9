// marker_flood_mex through the loader: the argument checks in their order,
// the label conversion, and the propagation rules, against a reference.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_arrays.h"
#include "plugin_messages.h"
#include "plugins.h"
#include "reference_kernels.h"

namespace {

using embedded_host::array_ptr;
using embedded_host::create_array;
using test::matrix;

// In the expected distances, infinity marks a mask pixel that no label reached, and NaN a pixel
// outside the mask that carries no marker.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Must stay above the references that follow: they bind to its members, and initialisation runs in
// order of definition.
const plugin_messages& messages = marker_flood_messages();
const std::string& input_usage = messages.inputs;
const std::string& output_usage = messages.outputs;
const std::string& marker_refused = messages.image_argument;
const std::string& mask_refused = messages.mask_argument;
const std::string& mismatch = messages.mismatch;
const std::string& bad_type = messages.image_type;
const std::string& too_large = messages.too_large;

array_ptr all_true(std::size_t m, std::size_t n)
{
    array_ptr a = create_array(mxLOGICAL_CLASS, m, n);
    for (std::size_t k = 0; k < m * n; ++k) mxGetLogicals(a.get())[k] = true;
    return a;
}

// One failing call and its message. The row owns the arrays, and the loop that makes the calls
// borrows pointers from it.
struct argument_case {
    const char* name;
    int nlhs;
    std::vector<array_ptr> args;
    std::string message;
};

TEST(MarkerFloodArguments, EachFaultGetsItsMessageInCheckOrder)
{
    // A lambda rather than one shared array, because every row takes ownership of what it is
    // given.
    auto marker = [] { return matrix(mxUINT8_CLASS, {{1, 0, 2}}); };
    auto mask = [] { return all_true(1, 3); };
    // Moves the arrays in one at a time; a braced list would have to copy them.
    auto two = [&](array_ptr a, array_ptr b) {
        std::vector<array_ptr> v;
        v.push_back(std::move(a));
        v.push_back(std::move(b));
        return v;
    };
    std::vector<argument_case> cases;
    cases.push_back({"no argument", 1, {}, input_usage});
    {
        std::vector<array_ptr> one;
        one.push_back(marker());
        cases.push_back({"one argument", 1, std::move(one), input_usage});
    }
    {
        std::vector<array_ptr> three = two(marker(), mask());
        three.push_back(mask());
        cases.push_back({"three arguments", 2, std::move(three), input_usage});
    }
    // The count of arguments is checked before that of results.
    cases.push_back({"no argument, no result", 0, {}, input_usage});
    cases.push_back({"no result", 0, two(marker(), mask()), output_usage});
    // One or two results are accepted, so the rows with zero and three test both sides of that
    // range.
    cases.push_back({"three results", 3, two(marker(), mask()), output_usage});
    // The result count is checked before the arguments themselves.
    cases.push_back({"no result, complex marker", 0,
                     two(create_array(mxDOUBLE_CLASS, 1, 3, mxCOMPLEX), mask()), output_usage});
    cases.push_back({"complex marker", 1, two(create_array(mxDOUBLE_CLASS, 1, 3, mxCOMPLEX), mask()),
                     marker_refused});
    // 0 x 3 does not match the 1 x 3 mask either, but an empty marker is refused before sizes are
    // compared.
    cases.push_back({"empty marker", 1, two(create_array(mxDOUBLE_CLASS, 0, 3), mask()), marker_refused});
    cases.push_back({"sparse marker", 1, two(embedded_host::create_sparse(mxDOUBLE_CLASS, 1, 3), mask()),
                     marker_refused});
    // Both arguments are bad; the marker is judged first.
    cases.push_back({"complex marker, bad mask", 1,
                     two(create_array(mxDOUBLE_CLASS, 1, 3, mxCOMPLEX), matrix(mxDOUBLE_CLASS, {{1, 1, 1}})),
                     marker_refused});
    // The values would do as a mask, but the class decides: only a logical array is accepted.
    cases.push_back({"double mask of 0 and 1", 1, two(marker(), matrix(mxDOUBLE_CLASS, {{1, 0, 1}})),
                     mask_refused});
    cases.push_back({"uint8 mask", 1, two(marker(), matrix(mxUINT8_CLASS, {{1, 1, 1}})), mask_refused});
    cases.push_back({"complex logical mask", 1, two(marker(), create_array(mxLOGICAL_CLASS, 1, 3, mxCOMPLEX)),
                     mask_refused});
    // An empty mask is refused as an argument and does not get as far as the size comparison.
    cases.push_back({"empty mask", 1, two(marker(), create_array(mxLOGICAL_CLASS, 0, 0)), mask_refused});
    cases.push_back({"sparse mask", 1, two(marker(), embedded_host::create_sparse(mxLOGICAL_CLASS, 1, 3)),
                     mask_refused});
    // 1 x 1 against 1 x 3 would be a mismatch, but the mask's class is checked before its size.
    cases.push_back({"bad mask of the wrong size", 1, two(marker(), matrix(mxDOUBLE_CLASS, {{1}})),
                     mask_refused});
    // Both have 12 elements, so comparing element counts would let this pair through; rows and
    // columns must each agree.
    cases.push_back({"3x4 marker, 4x3 mask", 1, two(create_array(mxUINT8_CLASS, 3, 4), all_true(4, 3)),
                     mismatch});
    cases.push_back({"3x4 marker, 3x5 mask", 2, two(create_array(mxUINT8_CLASS, 3, 4), all_true(3, 5)),
                     mismatch});
    // Cut to 32 bits, 2^32 + 3 rows become 3, the marker's own height. The sizes therefore have to
    // be compared at full width. Shape-only arrays make such a height possible without the memory.
    cases.push_back({"mismatch beyond 32 bits", 1,
                     two(embedded_host::create_shape_only(mxUINT8_CLASS, 3, 1),
                         embedded_host::create_shape_only(mxLOGICAL_CLASS, (std::size_t{1} << 32) + 3, 1)),
                     mismatch});
    // Marker classes that have no conversion to a label. The mask is valid and of the same size,
    // so nothing else can be refused.
    for (mxClassID refused : {mxLOGICAL_CLASS, mxCHAR_CLASS, mxINT64_CLASS, mxUINT64_CLASS}) {
        cases.push_back({test::class_name(refused), 2, two(matrix(refused, {{1, 0, 2}}), mask()), bad_type});
    }
    // Refused before any element is read: these arrays have no storage.
    const std::size_t big = std::size_t{1} << 31;
    // One row more than the largest accepted count, 2^31 - 1.
    cases.push_back({"2^31 rows", 1,
                     two(embedded_host::create_shape_only(mxUINT8_CLASS, big, 1),
                         embedded_host::create_shape_only(mxLOGICAL_CLASS, big, 1)),
                     too_large});
    // `big << 1` is 2^32, so the column count would be 3 after a cut to 32 bits and would slip
    // under the limit.
    cases.push_back({"2^32 + 3 columns", 1,
                     two(embedded_host::create_shape_only(mxUINT8_CLASS, 1, (big << 1) + 3),
                         embedded_host::create_shape_only(mxLOGICAL_CLASS, 1, (big << 1) + 3)),
                     too_large});
    // Each side is small, but 2^16 times 2^15 is 2^31, one element too many. The limit applies to
    // the product, which int32 cannot hold.
    cases.push_back({"65536 x 32768", 2,
                     two(embedded_host::create_shape_only(mxUINT8_CLASS, 65536, 32768),
                         embedded_host::create_shape_only(mxLOGICAL_CLASS, 65536, 32768)),
                     too_large});

    // The pointers are collected afresh for each row, and the row's name is printed with a
    // failure, since the rows share this one assertion.
    for (const argument_case& c : cases) {
        std::vector<const mxArray*> args;
        for (const array_ptr& a : c.args) args.push_back(a.get());
        EXPECT_EQ(test::call_error(test::marker_flood(), c.nlhs, args), c.message) << c.name;
    }
}

TEST(MarkerFloodArguments, ImageOfTwoToThe31MinusOneElementsPassesTheSizeRule)
{
    // The first allocation, the label result, is made to fail: reaching it
    // shows the size rule let the image through, without 8 GiB of storage.
    const std::size_t rows = INT32_MAX;
    // Without storage the elements cannot be read, so the call has to end before the conversion
    // starts.
    array_ptr marker = embedded_host::create_shape_only(mxUINT8_CLASS, rows, 1);
    array_ptr mask = embedded_host::create_shape_only(mxLOGICAL_CLASS, rows, 1);
    embedded_host::call_options fail_first;
    // Allocations are counted from 1, so this makes the first one fail.
    fail_first.fail_allocation = 1;
    auto outcome = test::marker_flood().call(1, {marker.get(), mask.get()}, fail_first);
    // Tells the planned failure apart from a refusal: had the size rule stopped the call, no
    // allocation would have been tried and this flag would stay false.
    EXPECT_TRUE(outcome.injected_failure);
    EXPECT_EQ(outcome.message, messages.heap_result);
}

// Inputs are given as double for every class, since a double holds each int32 and uint32 value
// exactly. `values` and `expected` run in parallel.
struct conversion_case {
    mxClassID class_id;
    std::vector<double> values;
    std::vector<int32_t> expected;
};

TEST(LabelConversion, EveryAcceptedClassConvertsByItsRule)
{
    const double int32_min = INT32_MIN;
    // Floating values are cut towards zero, so 2.9 gives 2 and 2147483647.9 still fits as
    // 2147483647. NaN, the infinities and whatever is out of range after the cut give INT32_MIN.
    // uint32 wraps modulo 2^32: 4294967295 becomes -1. The narrower integers keep their value:
    // uint8 200 stays 200, whereas the same byte read as int8 is -56.
    const std::vector<conversion_case> cases = {
        {mxDOUBLE_CLASS,
         {2.9, -2.9, -0.5, nan, inf, -inf, 2147483647.0, 2147483647.9, 2147483648.0, -2147483648.9,
          -2147483649.0, 1e300},
         {2, -2, 0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN,
          INT32_MIN}},
        {mxSINGLE_CLASS, {2.9, -2.9, nan, -inf, 16777216.0, 2147483648.0, int32_min},
         {2, -2, INT32_MIN, INT32_MIN, 16777216, INT32_MIN, INT32_MIN}},
        {mxINT8_CLASS, {-56, 127, -128}, {-56, 127, -128}},
        {mxUINT8_CLASS, {200, 255, 0}, {200, 255, 0}},
        {mxINT16_CLASS, {-32768, 32767}, {-32768, 32767}},
        {mxUINT16_CLASS, {65535, 40000}, {65535, 40000}},
        {mxINT32_CLASS, {int32_min, 2147483647.0, -1}, {INT32_MIN, INT32_MAX, -1}},
        {mxUINT32_CLASS, {4294967295.0, 2147483648.0, 2147483647.0, 7}, {-1, INT32_MIN, INT32_MAX, 7}},
    };
    for (const conversion_case& c : cases) {
        const auto n = static_cast<int32_t>(c.values.size());
        array_ptr marker = test::from_values(c.class_id, 1, n, c.values);
        // The mask is all false, so no pixel can take a label from a neighbour and the result is
        // the bare conversion.
        array_ptr nothing_grows = create_array(mxLOGICAL_CLASS, 1, static_cast<std::size_t>(n));
        auto outcome = test::call_ok(test::marker_flood(), 1, {marker.get(), nothing_grows.get()});
        ASSERT_EQ(outcome.results.size(), 1u);
        EXPECT_EQ(test::int32_elements(outcome.results[0].get()), c.expected) << test::class_name(c.class_id);
    }
}

TEST(LabelConversion, OnePixelImage)
{
    // The pixel has no neighbours at all, which tests the propagation at every border at once. It
    // keeps its label and has distance 0.
    array_ptr marker = matrix(mxINT16_CLASS, {{-7}});
    array_ptr mask = all_true(1, 1);
    auto outcome = test::call_ok(test::marker_flood(), 2, {marker.get(), mask.get()});
    EXPECT_TRUE(test::same_array(outcome.results[0].get(), matrix(mxINT32_CLASS, {{-7}}).get()));
    EXPECT_TRUE(test::same_array(outcome.results[1].get(), matrix(mxDOUBLE_CLASS, {{0}}).get()));
}

// One flood with the labels and distances it must give. All four arrays belong to the row.
struct flood_case {
    const char* name;
    array_ptr marker;
    array_ptr mask;
    array_ptr labels;
    array_ptr distance;
};

TEST(MarkerFlood, PropagationRules)
{
    std::vector<flood_case> cases;
    // The expected arrays are int32 and double whatever the marker's class, since those are the
    // classes the plug-in returns.
    auto add = [&](const char* name, array_ptr marker, array_ptr mask, test::rows labels, test::rows distance) {
        cases.push_back({name, std::move(marker), std::move(mask), matrix(mxINT32_CLASS, labels),
                         matrix(mxDOUBLE_CLASS, distance)});
    };
    // The middle pixel sees 5 on its left and 7 on its right in the same pass, and takes the label
    // from the lower column.
    add("previous column wins in a row", matrix(mxDOUBLE_CLASS, {{5, 0, 7}}), all_true(1, 3), {{5, 5, 7}},
        {{0, 1, 0}});
    add("previous row wins in a column", matrix(mxDOUBLE_CLASS, {{5}, {0}, {7}}), all_true(3, 1),
        {{5}, {5}, {7}}, {{0}, {1}, {0}});
    // A pixel labelled in one pass spreads only from the next one on. Without that rule a single
    // sweep along the row could fill it all, and the distances would be 1 instead of 1, 2, 3, 4.
    add("one step per pass", matrix(mxINT32_CLASS, {{3, 0, 0, 0, 0}}), all_true(1, 5), {{3, 3, 3, 3, 3}},
        {{0, 1, 2, 3, 4}});
    // The first pass labels the second and fourth pixels. In the second pass the centre has 1
    // before it and 2 after it, and the previous column wins.
    add("equidistant labels meet", matrix(mxINT32_CLASS, {{1, 0, 0, 0, 2}}), all_true(1, 5),
        {{1, 1, 1, 2, 2}}, {{0, 1, 2, 1, 0}});
    // The centre pixel has all four neighbours labelled, then fewer.
    add("priority: previous column", matrix(mxUINT8_CLASS, {{0, 2, 0}, {1, 0, 4}, {0, 3, 0}}),
        matrix(mxLOGICAL_CLASS, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}), {{0, 2, 0}, {1, 1, 4}, {0, 3, 0}},
        {{nan, 0, nan}, {0, 1, 0}, {nan, 0, nan}});
    // Each of these rows takes away the neighbour that won before, so the next in line shows
    // itself. The whole order is previous column, previous row, next row, next column, which is
    // also the order of the neighbours' column-major indices: i - M, i - 1, i + 1, i + M.
    add("priority: previous row", matrix(mxUINT8_CLASS, {{0, 2, 0}, {0, 0, 4}, {0, 3, 0}}),
        matrix(mxLOGICAL_CLASS, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}), {{0, 2, 0}, {0, 2, 4}, {0, 3, 0}},
        {{nan, 0, nan}, {nan, 1, 0}, {nan, 0, nan}});
    add("priority: next row", matrix(mxUINT8_CLASS, {{0, 0, 0}, {0, 0, 4}, {0, 3, 0}}),
        matrix(mxLOGICAL_CLASS, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}), {{0, 0, 0}, {0, 3, 4}, {0, 3, 0}},
        {{nan, nan, nan}, {nan, 1, 0}, {nan, 0, nan}});
    add("priority: next column", matrix(mxUINT8_CLASS, {{0, 0, 0}, {0, 0, 4}, {0, 0, 0}}),
        matrix(mxLOGICAL_CLASS, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}), {{0, 0, 0}, {0, 4, 4}, {0, 0, 0}},
        {{nan, nan, nan}, {nan, 1, 0}, {nan, nan, nan}});
    // With no label to spread the call must still end. Mask pixels stay at infinity and the others
    // at NaN.
    add("no marker", create_array(mxUINT16_CLASS, 2, 3), matrix(mxLOGICAL_CLASS, {{1, 0, 1}, {1, 1, 0}}),
        {{0, 0, 0}, {0, 0, 0}}, {{inf, nan, inf}, {inf, inf, nan}});
    // The marker keeps its label and distance 0 although no pixel is in the mask.
    add("empty mask", matrix(mxINT8_CLASS, {{0, 4}, {0, 0}}), create_array(mxLOGICAL_CLASS, 2, 2),
        {{0, 4}, {0, 0}}, {{nan, 0}, {nan, nan}});
    // The gap at the third pixel stops the label: the two mask pixels behind it keep label 0 and
    // an infinite distance.
    add("cut off by pixels outside the mask", matrix(mxUINT8_CLASS, {{2, 0, 0, 0, 0}}),
        matrix(mxLOGICAL_CLASS, {{1, 1, 0, 1, 1}}), {{2, 2, 0, 0, 0}}, {{0, 1, nan, inf, inf}});
    // The mask limits which pixels may receive a label, not which may give one. The marker's own
    // distance is 0, not NaN.
    add("marker outside the mask still spreads", matrix(mxUINT8_CLASS, {{6, 0, 0}}),
        matrix(mxLOGICAL_CLASS, {{0, 1, 1}}), {{6, 6, 6}}, {{0, 1, 2}});
    // Only 0 is background, so a negative number is a label like any other.
    add("negative marker", matrix(mxINT16_CLASS, {{0, -3, 0}, {0, 0, 0}}), all_true(2, 3),
        {{-3, -3, -3}, {-3, -3, -3}}, {{1, 0, 1}, {2, 1, 2}});
    // NaN converts to INT32_MIN, which is not 0 and therefore spreads.
    add("NaN marker grows as the smallest int32", matrix(mxDOUBLE_CLASS, {{nan, 0}}), all_true(1, 2),
        {{INT32_MIN, INT32_MIN}}, {{0, 1}});
    // In an open mask the distance is the number of horizontal and vertical steps: the lower left
    // corner is two rows and one column from the marker, hence 3.
    add("a single 2 fills the image", matrix(mxUINT8_CLASS, {{0, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0, 0, 0}}),
        all_true(4, 3), {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {{2, 1, 2}, {1, 0, 1}, {2, 1, 2}, {3, 2, 3}});

    for (const flood_case& c : cases) {
        // Copies taken before the first call, to show after both calls that the plug-in did not
        // write into its arguments.
        array_ptr marker_before = test::copy_of(c.marker.get());
        array_ptr mask_before = test::copy_of(c.mask.get());
        auto both = test::call_ok(test::marker_flood(), 2, {c.marker.get(), c.mask.get()});
        ASSERT_EQ(both.results.size(), 2u) << c.name;
        EXPECT_TRUE(test::same_array(both.results[0].get(), c.labels.get())) << c.name;
        EXPECT_TRUE(test::same_array(both.results[1].get(), c.distance.get())) << c.name;

        // Asking for one result leaves out the distance image; the labels must not depend on that.
        auto labels_only = test::call_ok(test::marker_flood(), 1, {c.marker.get(), c.mask.get()});
        ASSERT_EQ(labels_only.results.size(), 1u) << c.name;
        EXPECT_TRUE(test::same_array(labels_only.results[0].get(), c.labels.get())) << c.name;

        EXPECT_TRUE(test::same_array(c.marker.get(), marker_before.get())) << c.name << ": marker changed";
        EXPECT_TRUE(test::same_array(c.mask.get(), mask_before.get())) << c.name << ": mask changed";
    }
}

TEST(MarkerFlood, AgreesWithReferenceOnRandomImages)
{
    std::mt19937 rng(20261222);
    const std::vector<std::pair<int32_t, int32_t>> shapes = {{1, 1}, {1, 17}, {23, 1}, {2, 2},  {7, 5},
                                                             {5, 9}, {31, 29}, {64, 3}, {3, 64}, {40, 50}, {100, 37}};
    for (int round = 0; round < 6; ++round) {
        for (auto [M, N] : shapes) {
            const int32_t count = M * N;
            // The mask grows denser from round to round, from 0.5 to 0.9, and markers more
            // frequent, from 0.01 to 0.16, so both blocked and nearly open images occur.
            std::bernoulli_distribution is_mask(0.5 + 0.08 * round);
            std::bernoulli_distribution is_marker(0.01 + 0.03 * round);
            // The range includes 0, so a chosen marker pixel can still turn out to be background.
            std::uniform_int_distribution<int32_t> label(-3, 6);
            std::vector<double> markers(count);
            std::vector<unsigned char> mask(count);
            for (int32_t i = 0; i < count; ++i) {
                markers[i] = is_marker(rng) ? label(rng) : 0;
                mask[i] = is_mask(rng);
            }
            // The reference starts from the markers in `grown` and turns them into the final
            // labels in place, while it fills `distance`.
            std::vector<int32_t> grown(markers.begin(), markers.end());
            std::vector<double> distance(count);
            reference::flood(grown, distance, mask, M, N);

            // int16 markers take the comparison through the label conversion as well; the labels
            // drawn, -3 to 6, fit that class.
            array_ptr marker = test::from_values(mxINT16_CLASS, M, N, markers);
            array_ptr mask_array = test::from_values(mxLOGICAL_CLASS, M, N, {mask.begin(), mask.end()});
            auto outcome = test::call_ok(test::marker_flood(), 2, {marker.get(), mask_array.get()});
            // Names the shape and round in a failure, the only means of telling the many
            // comparisons apart.
            const std::string where = std::to_string(M) + "x" + std::to_string(N) + " round " +
                                      std::to_string(round);
            EXPECT_TRUE(test::same_array(outcome.results[0].get(),
                                         test::from_values(mxINT32_CLASS, M, N, {grown.begin(), grown.end()}).get()))
                << where;
            EXPECT_TRUE(test::same_array(outcome.results[1].get(),
                                         test::from_values(mxDOUBLE_CLASS, M, N, distance).get()))
                << where;
        }
    }
}

// A perfect maze of `cells` x `cells` corridors, each `width` pixels wide,
// between walls one pixel thick: the mask, true on the corridors. Long
// single paths make many passes with a small front.
std::vector<unsigned char> maze_mask(std::mt19937& rng, int32_t cells, int32_t width, int32_t* side)
{
    // One corridor plus one wall. The extra 1 in the side is the closing wall: 6 cells of width 1
    // give 6 * 2 + 1 = 13 pixels.
    const int32_t pitch = width + 1;
    *side = cells * pitch + 1;
    const int32_t S = *side;
    std::vector<unsigned char> mask(static_cast<std::size_t>(S) * S, 0);
    // Opens a rectangle in the mask, stored column after column: pixel (r, c) is at c * S + r.
    auto open_block = [&](int32_t r0, int32_t c0, int32_t rows, int32_t cols) {
        for (int32_t c = c0; c < c0 + cols; ++c)
            for (int32_t r = r0; r < r0 + rows; ++r) mask[static_cast<std::size_t>(c) * S + r] = 1;
    };
    std::vector<char> seen(static_cast<std::size_t>(cells) * cells, 0);
    // A depth-first walk over the cells with a stack of its own. Every cell is entered once,
    // through one opened wall, so exactly one path joins any two cells.
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 0}};
    seen[0] = 1;
    open_block(1, 1, width, width);
    while (!stack.empty()) {
        // A copy, not a reference: the push at the end of the loop may move the stack's storage.
        const auto [r, c] = stack.back();
        std::vector<std::pair<int32_t, int32_t>> next;
        for (auto [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int32_t nr = r + dr, nc = c + dc;
            if (nr >= 0 && nr < cells && nc >= 0 && nc < cells && !seen[nc * cells + nr]) next.push_back({nr, nc});
        }
        // A dead end: step back to the cell before it, which may still have neighbours not yet
        // visited. The walk ends once it has backed out of the first cell.
        if (next.empty()) {
            stack.pop_back();
            continue;
        }
        const auto [nr, nc] = next[std::uniform_int_distribution<std::size_t>(0, next.size() - 1)(rng)];
        seen[nc * cells + nr] = 1;
        // The new cell is opened first, then the wall towards it. With width 2 the pitch is 3:
        // going from cell (0, 0) to (1, 0) opens rows 4 to 5 for the cell and row 3, columns 1 to
        // 2, for the wall.
        open_block(1 + nr * pitch, 1 + nc * pitch, width, width);
        // The wall between the two cells.
        open_block(1 + std::min(r, nr) * pitch + (nr != r ? width : 0), 1 + std::min(c, nc) * pitch + (nc != c ? width : 0),
                   nr != r ? 1 : width, nc != c ? 1 : width);
        stack.push_back({nr, nc});
    }
    return mask;
}

// Input for one comparison. `markers` and `mask` both hold M * N pixels, column after column.
struct random_case {
    std::string name;
    int32_t M, N;
    std::vector<double> markers;
    std::vector<unsigned char> mask;
};

// Checks both results, and the labels of a call without distances, against
// the plain rescan of every pixel in every pass.
void expect_reference_result(const random_case& c)
{
    std::vector<int32_t> grown(c.markers.begin(), c.markers.end());
    std::vector<double> distance(c.markers.size());
    reference::flood(grown, distance, c.mask, c.M, c.N);
    // int32 markers, because the labels include both ends of the int32 range, which a narrower
    // class could not hold.
    array_ptr marker = test::from_values(mxINT32_CLASS, c.M, c.N, c.markers);
    array_ptr mask = test::from_values(mxLOGICAL_CLASS, c.M, c.N, {c.mask.begin(), c.mask.end()});
    array_ptr labels = test::from_values(mxINT32_CLASS, c.M, c.N, {grown.begin(), grown.end()});
    auto both = test::call_ok(test::marker_flood(), 2, {marker.get(), mask.get()});
    // A failed ASSERT leaves only this function, so the caller goes on with the remaining cases.
    ASSERT_EQ(both.results.size(), 2u) << c.name;
    EXPECT_TRUE(test::same_array(both.results[0].get(), labels.get())) << c.name;
    EXPECT_TRUE(test::same_array(both.results[1].get(), test::from_values(mxDOUBLE_CLASS, c.M, c.N, distance).get()))
        << c.name;
    auto one = test::call_ok(test::marker_flood(), 1, {marker.get(), mask.get()});
    ASSERT_EQ(one.results.size(), 1u) << c.name;
    EXPECT_TRUE(test::same_array(one.results[0].get(), labels.get())) << c.name << ", labels only";
}

TEST(MarkerFlood, AgreesWithReferenceAtWordEdgesAndOnMazes)
{
    // Pixels sit 64 to a word of the propagation's bit planes, column after
    // column: heights and lengths at and around 64 and its multiples put
    // column and image ends on, before and after word edges.
    const std::vector<int32_t> edges = {1, 2, 3, 31, 63, 64, 65, 127, 128, 129, 191, 192, 193};
    std::vector<std::pair<int32_t, int32_t>> shapes;
    // Single rows and columns put the image's end at the chosen length; the shapes with several
    // columns move the start of each column. With 63 rows the second column begins at the last bit
    // of the first word, with 65 at the second bit of the next.
    for (int32_t k : edges) {
        shapes.push_back({1, k});
        shapes.push_back({k, 1});
        shapes.push_back({k, 2});
        shapes.push_back({k, 5});
        shapes.push_back({3, k});
    }
    // Long lines of many words; 4099 is 64 * 64 + 3, so the last word holds just three pixels.
    for (int32_t k : {1000, 4099}) {
        shapes.push_back({1, k});
        shapes.push_back({k, 1});
    }
    std::mt19937 rng(7031);
    for (int k = 0; k < 40; ++k) {
        // Braced initialisers are evaluated from left to right, so the rows are drawn before the
        // columns and the shapes stay the same for a given seed.
        shapes.push_back({std::uniform_int_distribution<int32_t>(1, 80)(rng), std::uniform_int_distribution<int32_t>(1, 80)(rng)});
    }

    // Labels of every kind: negative ones, the extremes, and markers
    // outside the mask, which keep their label and still spread it.
    const std::vector<double> labels = {1, 2, 3, -1, -7, 1000, 2147483647.0, -2147483648.0};
    std::vector<random_case> cases;
    for (auto [M, N] : shapes) {
        for (int variant = 0; variant < 3; ++variant) {
            const std::size_t count = static_cast<std::size_t>(M) * N;
            // Variant 0 opens the whole image, variant 1 about 0.75 of it and variant 2 about
            // 0.95.
            std::bernoulli_distribution in_mask(variant == 0 ? 1.0 : 0.55 + 0.2 * variant);
            // Variants 0 and 1 get about two markers per image whatever its size, which leaves
            // long ways to grow. The + 1 keeps the probability within range: a single pixel gives
            // 2 / 2 = 1, where 2 / 1 would not be a probability.
            std::bernoulli_distribution is_marker(variant == 2 ? 0.08 : 2.0 / static_cast<double>(count + 1));
            std::uniform_int_distribution<std::size_t> label(0, labels.size() - 1);
            random_case c{std::to_string(M) + "x" + std::to_string(N) + " variant " + std::to_string(variant), M, N,
                          std::vector<double>(count, 0), std::vector<unsigned char>(count, 0)};
            for (std::size_t i = 0; i < count; ++i) {
                c.mask[i] = in_mask(rng);
                if (is_marker(rng)) c.markers[i] = labels[label(rng)];
            }
            // The random draw may leave an image without markers; in the open variant one is set
            // for certain, so that something grows.
            if (variant == 0) c.markers[std::uniform_int_distribution<std::size_t>(0, count - 1)(rng)] = 5;
            cases.push_back(std::move(c));
        }
    }
    for (auto [cells, width] : {std::pair{6, 1}, {9, 2}, {20, 1}, {12, 4}}) {
        for (int variant = 0; variant < 3; ++variant) {
            int32_t side = 0;
            // maze_mask sets `side` while this initialiser runs, after the two zeros have been
            // stored, so M and N can be filled in only afterwards.
            random_case c{"maze " + std::to_string(cells) + " width " + std::to_string(width) + " variant " +
                              std::to_string(variant),
                          0, 0, {}, maze_mask(rng, cells, width, &side)};
            c.M = side;
            c.N = side;
            // Sized from the finished mask, so that both arrays cover the same pixels.
            c.markers.assign(c.mask.size(), 0);
            // Opposite corners, as a user would seed a maze; then a negative
            // marker on a wall, outside the mask.
            c.markers[static_cast<std::size_t>(1) * side + 1] = 1;
            // Row and column side - 2 is the last corridor pixel, since side - 1 is the outer
            // wall.
            c.markers[static_cast<std::size_t>(side - 2) * side + side - 2] = 2;
            // Row 0 of the middle column. It belongs to the outer wall, which stays closed because
            // the first cells begin at row 1.
            if (variant > 0) c.markers[static_cast<std::size_t>(side / 2) * side] = -4;
            if (variant == 2) c.markers[static_cast<std::size_t>(side / 3) * side + side / 2] = 9;
            cases.push_back(std::move(c));
        }
    }
    // The cases are complete before the first is run, so the random draws do not depend on any
    // result.
    for (const random_case& c : cases) expect_reference_result(c);
}

}  // namespace
