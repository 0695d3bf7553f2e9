// The intake both plug-ins share, seen through each of them: arrays that are
// not matrices and arguments that are not numeric arrays at all are refused
// at their place in each entry's order, before any element is read.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_arrays.h"
#include "label_conversion.h"
#include "plugin_messages.h"
#include "plugins.h"
#include "visit_class.h"

namespace {

using embedded_host::array_ptr;
using embedded_host::create_array;
using embedded_host::create_array_nd;
using embedded_host::create_shape_only_nd;

// Both plug-ins word the intake's refusals alike; marker_flood_mex's
// table has the mask's too.
const plugin_messages& flood_messages = marker_flood_messages();
// Variables at namespace scope in one file are initialised in the order they are defined, so
// flood_messages must stay above these references into it.
const std::string& image_pages = flood_messages.image_dimensions;
const std::string& mask_pages = flood_messages.mask_dimensions;
const std::string& image_refused = flood_messages.image_argument;
const std::string& mask_refused = flood_messages.mask_argument;
const std::string& output_usage_flood = flood_messages.outputs;
const std::string& output_usage_merge = fragment_merge_messages().outputs;
const std::string& mismatch = flood_messages.mismatch;
const std::string& bad_type = flood_messages.image_type;

using dims = std::vector<std::size_t>;

// An N-D array whose elements, in column-major order, repeat `values`.
array_ptr filled(mxClassID class_id, const dims& d, const std::vector<uint8_t>& values)
{
    // The pattern runs down the columns and starts again after its last value: {0, 1} gives 0, 1,
    // 0, 1 and {3} gives the same value throughout. `values` must not be empty, because its size
    // is the divisor of the remainder below.
    array_ptr a = create_array_nd(class_id, d);
    std::size_t count = 1;
    // {5, 7, 2} gives 70 elements. An extent of zero makes the product 0, and the loop below then
    // writes nothing.
    for (std::size_t k : d) count *= k;
    const std::size_t size = embedded_host::element_size(class_id);
    auto* bytes = static_cast<unsigned char*>(mxGetData(a.get()));
    for (std::size_t k = 0; k < count; ++k) {
        // Every class used here holds small values in its first byte.
        std::memset(bytes + k * size, 0, size);
        bytes[k * size] = values[k % values.size()];
    }
    return a;
}

// One call that has to fail, with the message it must fail with. The row owns its arrays; the loop
// at the end of the test passes borrowed pointers, so the row has to outlive the call.
struct refusal {
    const char* name;
    const embedded_host::plugin* plugin;
    int nlhs;
    std::vector<array_ptr> args;
    std::string message;
};

// Filled by push_back with moves, since the elements of a braced list can only be copied out of
// it. A null second array is left out, which yields the single argument that fragment_merge takes.
std::vector<array_ptr> args_of(array_ptr a, array_ptr b = nullptr)
{
    std::vector<array_ptr> v;
    v.push_back(std::move(a));
    if (b) v.push_back(std::move(b));
    return v;
}

TEST(LabelIntake, ArraysOfMoreThanTwoDimensionsAreRefusedInCheckOrder)
{
    const embedded_host::plugin* merge = &test::fragment_merge();
    const embedded_host::plugin* flood = &test::marker_flood();
    auto mask = [](const dims& d) { return filled(mxLOGICAL_CLASS, d, {1}); };
    std::vector<refusal> cases;
    // The arrays move into the row, so each row needs arrays of its own.
    auto add = [&](const char* name, const embedded_host::plugin* p, int nlhs, std::vector<array_ptr> args,
                   const std::string& message) { cases.push_back({name, p, nlhs, std::move(args), message}); };

    add("two pages", merge, 1, args_of(filled(mxUINT8_CLASS, {5, 7, 2}, {0, 1})), image_pages);
    // The extra argument is an ordinary 1 x 1 array, and the refusal is still about the image's
    // pages.
    add("two pages, second argument", merge, 1,
        args_of(filled(mxUINT8_CLASS, {5, 7, 2}, {0, 1}), create_array(mxDOUBLE_CLASS, 1, 1)), image_pages);
    add("pages in the fourth dimension", merge, 1, args_of(filled(mxDOUBLE_CLASS, {5, 7, 1, 2}, {3})),
        image_pages);
    add("1 x 1 x 3", merge, 1, args_of(filled(mxINT32_CLASS, {1, 1, 3}, {1})), image_pages);
    // This array has a shape but no storage, so the refusal has to come from the dimensions alone.
    add("pages, no element read", merge, 1, args_of(create_shape_only_nd(mxUINT16_CLASS, {4, 4, 3})),
        image_pages);
    // The refused class is found later, at the conversion.
    add("logical pages", merge, 1, args_of(filled(mxLOGICAL_CLASS, {5, 7, 2}, {1})), image_pages);
    // Complex and empty arrays are refused ahead of the page check, so these two rows expect the
    // argument message although both have two pages.
    add("complex pages", merge, 1, args_of(create_array_nd(mxDOUBLE_CLASS, {5, 7, 2}, mxCOMPLEX)), image_refused);
    add("empty pages", merge, 1, args_of(create_array_nd(mxUINT8_CLASS, {5, 0, 2})), image_refused);
    // The number of results is checked before the image is looked at.
    add("pages, no result", merge, 0, args_of(filled(mxUINT8_CLASS, {5, 7, 2}, {1})), output_usage_merge);

    // Without the check, these pairs would meet as 5 x 14.
    add("marker pages", flood, 1, args_of(filled(mxUINT8_CLASS, {5, 7, 2}, {0, 1}), mask({5, 14})), image_pages);
    // Both arguments are at fault here. The marker's pages are reported, so its shape is checked
    // before the mask's class.
    add("marker pages, double mask", flood, 2,
        args_of(create_shape_only_nd(mxUINT8_CLASS, {5, 7, 2}), create_array(mxDOUBLE_CLASS, 5, 14)), image_pages);
    add("complex marker pages", flood, 1,
        args_of(create_array_nd(mxSINGLE_CLASS, {5, 7, 2}, mxCOMPLEX), mask({5, 7, 2})), image_refused);
    // Folded flat, the mask would be 5 x 14 like the marker and pass the size comparison, so its
    // pages need a check of their own.
    add("mask pages", flood, 1, args_of(filled(mxUINT8_CLASS, {5, 14}, {0, 1}), mask({5, 7, 2})), mask_pages);
    add("mask pages, no element read", flood, 2,
        args_of(filled(mxUINT8_CLASS, {5, 7}, {1}), create_shape_only_nd(mxLOGICAL_CLASS, {5, 7, 2})), mask_pages);
    // 3 x 3 and 5 x 7 x 2 do not match in size either, but the pages are reported before the
    // mismatch.
    add("mask pages of the wrong size", flood, 1, args_of(filled(mxUINT8_CLASS, {3, 3}, {1}), mask({5, 7, 2})),
        mask_pages);
    add("mask and marker pages", flood, 1, args_of(filled(mxUINT8_CLASS, {5, 7, 2}, {1}), mask({5, 7, 2})),
        image_pages);
    // For the mask, too, the class is judged before the number of dimensions.
    add("double mask pages", flood, 1,
        args_of(filled(mxUINT8_CLASS, {5, 7}, {1}), filled(mxDOUBLE_CLASS, {5, 7, 2}, {1})), mask_refused);
    // A third dimension of 1 leaves a plain 5 x 7 matrix. It passes the page check and fails at
    // the comparison, with 7 columns against 8.
    add("mask of 5 x 7 x 1 beside 5 x 8", flood, 1, args_of(filled(mxUINT8_CLASS, {5, 8}, {1}), mask({5, 7, 1})),
        mismatch);
    add("marker pages, no result", flood, 0, args_of(filled(mxUINT8_CLASS, {5, 7, 2}, {1}), mask({5, 7})),
        output_usage_flood);

    for (const refusal& c : cases) {
        std::vector<const mxArray*> args;
        for (const array_ptr& a : c.args) args.push_back(a.get());
        EXPECT_EQ(test::call_error(*c.plugin, c.nlhs, args), c.message) << c.name;
    }
}

TEST(LabelIntake, TrailingSingletonDimensionsDoNotCount)
{
    // Label 1 in two pieces; the second is handed to label 2.
    const std::vector<uint8_t> values = {1, 0, 0, 1, 2, 2, 0, 0, 0, 0, 1, 0};
    // Read column by column, the values form the rows 1 1 0 0, 0 2 0 1 and 0 2 0 0. The stray 1 is
    // in the second row, last column.
    array_ptr flat = filled(mxUINT8_CLASS, {3, 4}, values);
    // The result for the plain 3 x 4 matrix serves as the expected value, so this test compares
    // shapes with one another and does not pin the labels themselves.
    const auto repaired = test::call_ok(test::fragment_merge(), 1, {flat.get()});
    for (const dims& d : {dims{3, 4, 1}, dims{3, 4, 1, 1, 1}}) {
        array_ptr image = filled(mxUINT8_CLASS, d, values);
        const auto outcome = test::call_ok(test::fragment_merge(), 1, {image.get()});
        EXPECT_TRUE(test::same_array(outcome.results[0].get(), repaired.results[0].get())) << d.size();
    }

    // The pattern is as long as a column, so it repeats once per column: the first two rows are
    // true and the bottom row is false.
    array_ptr flat_mask = filled(mxLOGICAL_CLASS, {3, 4}, {1, 1, 0});
    const auto grown = test::call_ok(test::marker_flood(), 2, {flat.get(), flat_mask.get()});
    for (const dims& d : {dims{3, 4, 1}, dims{3, 4, 1, 1}}) {
        array_ptr marker = filled(mxUINT8_CLASS, d, values);
        array_ptr mask = filled(mxLOGICAL_CLASS, d, {1, 1, 0});
        // Both arrays with trailing ones, then each of them beside a plain matrix: the size
        // comparison must treat 3 x 4 and 3 x 4 x 1 as equal.
        for (auto [m, k] : {std::pair{marker.get(), mask.get()}, std::pair{flat.get(), mask.get()},
                            std::pair{marker.get(), flat_mask.get()}}) {
            const auto outcome = test::call_ok(test::marker_flood(), 2, {m, k});
            ASSERT_EQ(outcome.results.size(), 2u);
            EXPECT_TRUE(test::same_array(outcome.results[0].get(), grown.results[0].get())) << d.size();
            EXPECT_TRUE(test::same_array(outcome.results[1].get(), grown.results[1].get())) << d.size();
        }
    }
}

TEST(LabelIntake, ArgumentsThatAreNotNumericArraysAreRefusedByClass)
{
    // Function handles, cells and structs: refused as image types, with no
    // element asked for (Octave aborts when a handle's data is asked for).
    for (mxClassID c : {mxFUNCTION_CLASS, mxCELL_CLASS, mxSTRUCT_CLASS, mxUNKNOWN_CLASS}) {
        array_ptr object = embedded_host::create_shape_only(c, 1, 1);
        array_ptr mask = filled(mxLOGICAL_CLASS, {1, 1}, {1});
        EXPECT_EQ(test::call_error(test::fragment_merge(), 1, {object.get()}), bad_type) << c;
        EXPECT_EQ(test::call_error(test::marker_flood(), 2, {object.get(), mask.get()}), bad_type) << c;
        // The valid logical mask now stands in the marker's place, where its class would be
        // refused as well. Expecting the mask's message shows that the mask argument is checked
        // before the marker's class.
        EXPECT_EQ(test::call_error(test::marker_flood(), 1, {mask.get(), object.get()}), mask_refused) << c;
    }
}

TEST(LabelIntake, TheSharedConversionRuleIsWhatThePlugInsDoOnEveryClass)
{
    // Random bytes in every element, for every class a label image may
    // have (floats with NaNs, infinities, huge and tiny values among them),
    // plus the values at the edges of the rule: what label_of says of each
    // element is what marker_flood_mex converts it to, read back through an
    // all-false mask, which grows nothing.
    const std::vector<double> edges = {NAN, INFINITY, -INFINITY, -0.0, 2.9, -2.9, 2147483647.0, 2147483647.5,
                                       2147483648.0, -2147483648.0, -2147483648.5, -2147483649.0, 4294967295.0};
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(18);
    for (mxClassID c : {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS, mxUINT8_CLASS, mxINT16_CLASS, mxUINT16_CLASS,
                        mxINT32_CLASS, mxUINT32_CLASS}) {
        const std::size_t count = 4096;
        array_ptr markers = create_array(c, 64, count / 64);
        auto* bytes = static_cast<unsigned char*>(mxGetData(markers.get()));
        const std::size_t size = count * embedded_host::element_size(c);
        for (std::size_t b = 0; b < size; ++b) bytes[b] = static_cast<unsigned char>(rng());
        // The expected labels are computed from the array's own elements. The second callable
        // returns an empty vector, which could not equal the 4096 labels of the result.
        const std::vector<int32_t> expected = embedded_host::visit_label_class(
            c,
            [&](auto type) {
                using T = typename decltype(type)::type;
                // The edge values overwrite the first 13 elements here, where the element type is
                // known, and before either side converts them. As float, 2147483647.0 is stored as
                // 2147483648; label_of then reads that stored value, just as the plug-in does.
                auto* d = static_cast<T*>(mxGetData(markers.get()));
                if constexpr (std::is_floating_point_v<T>) {
                    for (std::size_t k = 0; k < edges.size(); ++k) d[k] = static_cast<T>(edges[k]);
                }
                std::vector<int32_t> labels(count);
                for (std::size_t i = 0; i < count; ++i) labels[i] = label_of(d[i]);
                return labels;
            },
            [] { return std::vector<int32_t>(); });
        array_ptr mask = create_array(mxLOGICAL_CLASS, 64, count / 64);
        const auto outcome = test::call_ok(test::marker_flood(), 1, {markers.get(), mask.get()});
        ASSERT_EQ(outcome.results.size(), 1u);
        EXPECT_EQ(test::int32_elements(outcome.results[0].get()), expected) << test::class_name(c);
    }
}

TEST(LabelIntake, ExactValuesAreThoseTheConversionKeeps)
{
    struct row {
        double value;
        bool exact;
    };
    // Exact means a whole number within int32 range. Hence -2147483648 is kept while 2147483648 is
    // not, and the smallest positive double fails because it would become 0. Negative zero counts
    // as 0.
    const std::vector<row> doubles = {
        {0, true},           {-0.0, true},        {7, true},           {-7, true},          {2.5, false},
        {-2.9, false},       {NAN, false},        {INFINITY, false},   {-INFINITY, false},  {2147483647.0, true},
        {2147483647.5, false}, {2147483648.0, false}, {-2147483648.0, true}, {-2147483648.5, false},
        {-2147483649.0, false}, {1e300, false},   {4.9e-324, false},
    };
    for (const row& r : doubles) {
        EXPECT_EQ(label_is_exact(r.value), r.exact) << r.value;
        // single as far as it holds the value
        const auto f = static_cast<float>(r.value);
        // A row is repeated in single only where the float equals the double. 2147483647.0 rounds
        // up to 2147483648 and is skipped, while 2.5 is tested. NaN differs even from itself, so
        // it needs the separate condition.
        if (std::isnan(r.value) || static_cast<double>(f) == r.value) {
            EXPECT_EQ(label_is_exact(f), r.exact) << r.value;
        }
    }
    EXPECT_TRUE(label_is_exact(uint32_t{2147483647}));
    EXPECT_FALSE(label_is_exact(uint32_t{2147483648u}));
    EXPECT_FALSE(label_is_exact(std::numeric_limits<uint32_t>::max()));
    // Values of uint32 beyond the int32 range wrap modulo 2^32: 4294967295 - 4294967296 is -1, and
    // 2147483648 - 4294967296 is INT32_MIN.
    EXPECT_EQ(label_of(std::numeric_limits<uint32_t>::max()), -1);
    EXPECT_EQ(label_of(uint32_t{2147483648u}), INT32_MIN);
    // The narrower integer classes fit into int32 whole, so even their extreme values are exact.
    EXPECT_TRUE(label_is_exact(int8_t{-128}));
    EXPECT_TRUE(label_is_exact(uint16_t{65535}));
    EXPECT_TRUE(label_is_exact(INT32_MIN));
}

}  // namespace
