// fragment_merge_mex through the loader: the checks, the repair rules on
// small fixtures, a reference on random images, and the labeller's answers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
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

// Expected texts are read through references into the message table, so the tests compare with
// that table and hold no copy of the wording. The table must outlive the references.
const plugin_messages& messages = fragment_merge_messages();
const std::string& input_usage = messages.inputs;
const std::string& output_usage = messages.outputs;
// One text answers three faults of the image argument in the table below: complex, empty and
// sparse. A wrong class, too many pixels and a negative label have texts of their own.
const std::string& argument_refused = messages.image_argument;
const std::string& labeller_failed = messages.labeller;

// Replaces the host's bwlabel for one test and puts it back afterwards.
class labeller_override {
public:
    // The host looks the labeller up by name, so registering under the same name is enough to
    // divert the plug-in's calls.
    explicit labeller_override(embedded_host::host_function f) { embedded_host::register_function("bwlabel", std::move(f)); }
    // Puts back the built-in functions, not whatever was registered before, so overrides do not
    // nest: when an inner one ends, an outer one is gone too. Being a destructor, it also runs
    // when an ASSERT leaves the test early.
    ~labeller_override() { embedded_host::register_builtin_functions(); }
    labeller_override(const labeller_override&) = delete;
    labeller_override& operator=(const labeller_override&) = delete;
};

// Runs the plug-in with one result asked for and hands that result's ownership to the caller. Any
// other number of results gives a null pointer, which the caller passes on to its comparison.
array_ptr repaired(const mxArray* image)
{
    auto outcome = test::call_ok(test::fragment_merge(), 1, {image});
    if (outcome.results.size() != 1) return nullptr;
    return std::move(outcome.results[0]);
}

TEST(FragmentMergeArguments, EachFaultGetsItsMessageInCheckOrder)
{
    // A row holds a function that builds the arguments, not the arrays themselves: the table is
    // filled from an initializer list, which copies its elements, and owning pointers are moved
    // here rather than copied.
    struct row {
        const char* name;
        int nlhs;
        std::function<std::vector<array_ptr>()> args;
        std::string message;
    };
    // Filled by push_back because a braced list would copy the owning pointer.
    auto one = [](array_ptr a) {
        std::vector<array_ptr> v;
        v.push_back(std::move(a));
        return v;
    };
    auto image = [] { return matrix(mxUINT8_CLASS, {{1, 0}, {0, 2}}); };
    // The order of the checks shows in the row with two faults: no result asked for and a complex
    // image must give the output message, so the result count is checked before the image. In the
    // size row, 65536 x 32768 is 2^31 pixels, one more than an int32 can count.
    const std::vector<row> rows = {
        {"no argument", 1, [] { return std::vector<array_ptr>{}; }, input_usage},
        {"three arguments", 1,
         [&] {
             auto v = one(image());
             v.push_back(image());
             v.push_back(image());
             return v;
         },
         input_usage},
        {"no result", 0, [&] { return one(image()); }, output_usage},
        {"two results", 2, [&] { return one(image()); }, output_usage},
        {"no result, complex image", 0, [&] { return one(create_array(mxDOUBLE_CLASS, 2, 2, mxCOMPLEX)); },
         output_usage},
        {"complex", 1, [&] { return one(create_array(mxDOUBLE_CLASS, 2, 2, mxCOMPLEX)); }, argument_refused},
        {"empty", 1, [&] { return one(create_array(mxUINT8_CLASS, 3, 0)); }, argument_refused},
        {"sparse", 1, [&] { return one(embedded_host::create_sparse(mxDOUBLE_CLASS, 2, 2)); }, argument_refused},
        {"logical", 1, [&] { return one(matrix(mxLOGICAL_CLASS, {{1, 0}})); }, messages.image_type},
        {"char", 1, [&] { return one(matrix(mxCHAR_CLASS, {{1, 0}})); }, messages.image_type},
        {"int64", 1, [&] { return one(matrix(mxINT64_CLASS, {{1, 0}})); }, messages.image_type},
        {"uint64", 1, [&] { return one(matrix(mxUINT64_CLASS, {{1, 0}})); }, messages.image_type},
        {"too large", 1, [&] { return one(embedded_host::create_shape_only(mxUINT8_CLASS, 65536, 32768)); },
         messages.too_large},
        {"negative int8", 1, [&] { return one(matrix(mxINT8_CLASS, {{1, 0, -1}})); }, messages.negative_label},
        {"NaN, the smallest int32", 1, [&] { return one(matrix(mxDOUBLE_CLASS, {{2, NAN}})); },
         messages.negative_label},
        {"uint32 2^32 - 1 wraps to -1", 1, [&] { return one(matrix(mxUINT32_CLASS, {{4294967295.0}})); },
         messages.negative_label},
    };
    for (const row& r : rows) {
        // Keeps the arrays alive through the call, since the argument list below holds bare
        // pointers to them.
        std::vector<array_ptr> owned = r.args();
        std::vector<const mxArray*> args;
        for (const array_ptr& a : owned) args.push_back(a.get());
        EXPECT_EQ(test::call_error(test::fragment_merge(), r.nlhs, args), r.message) << r.name;
    }
}

// Both arrays are owned by the case, so they last until the loop at the end of the test has
// compared them.
struct repair_case {
    const char* name;
    array_ptr image;
    array_ptr expected;
};

// Built at once: the nested brace lists live only as long as the call.
repair_case repair(const char* name, mxClassID class_id, test::rows image, test::rows expected)
{
    // The expected array is int32 whatever the class of the image, which pins the class of the
    // result as well as its values.
    return {name, matrix(class_id, image), matrix(mxINT32_CLASS, expected)};
}

// Fixtures are written row by row as they look on paper, while the arrays are stored by columns;
// that matters wherever the order in which pieces are numbered decides. Every case also checks
// that the argument is left as it was.
TEST(FragmentMerge, RepairRules)
{
    std::vector<repair_case> cases;
    // Label 1 has a block of four pixels and a single one at row 1, column 4, counted from 0. The
    // block is larger and stays; the single pixel has 2 below it and background on its other
    // sides, so it becomes 2.
    cases.push_back(repair("the stray pixel of label 1 touches label 2 once", mxUINT8_CLASS,
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 1, 1, 0, 1, 0, 0},
          {0, 1, 1, 0, 2, 2, 0},
          {0, 0, 0, 0, 2, 2, 0},
          {0, 0, 0, 0, 0, 0, 0}},
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 1, 1, 0, 2, 0, 0},
          {0, 1, 1, 0, 2, 2, 0},
          {0, 0, 0, 0, 2, 2, 0},
          {0, 0, 0, 0, 0, 0, 0}}));
    // The two pieces of 3 are equally large, so the first stays. The second has 5 on its left, yet
    // becomes 0 because contacts of edge pixels do not count.
    cases.push_back(repair("one row: every pixel is on the edge and counts no contact", mxDOUBLE_CLASS,
         {{3, 5, 3, 0, 0}}, {{3, 5, 0, 0, 0}}));
    // Here size decides and not order: the lower piece has two pixels against one, so the first
    // piece is the one cleared.
    cases.push_back(repair("one column likewise", mxINT16_CLASS, {{3}, {5}, {3}, {3}}, {{0}, {5}, {3}, {3}}));
    // Pieces join through sides only. Both are one pixel, and the second has nothing but
    // background at its sides, so it becomes 0 instead of taking a neighbour's label.
    cases.push_back(repair("pieces meeting at a corner are two; the first keeps the label", mxUINT16_CLASS,
         {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}},
         {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
    // The 7 in the corner has 4 on its right and would become 4 if edge pixels were counted.
    cases.push_back(repair("a piece on the outer edge is cleared whatever it touches", mxINT32_CLASS,
         {{7, 4, 0, 0}, {0, 4, 0, 0}, {0, 0, 7, 7}, {0, 0, 7, 7}},
         {{0, 4, 0, 0}, {0, 4, 0, 0}, {0, 0, 7, 7}, {0, 0, 7, 7}}));
    cases.push_back(repair("a piece touching only background is cleared", mxUINT8_CLASS,
         {{0, 0, 0, 0, 0}, {0, 9, 0, 0, 0}, {0, 0, 0, 9, 0}, {0, 0, 0, 9, 0}, {0, 0, 0, 0, 0}},
         {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 9, 0}, {0, 0, 0, 9, 0}, {0, 0, 0, 0, 0}}));
    // The single pixel of label 1 at row 2, column 1 has 5 above and on its right and 3 below: two
    // contacts against one.
    cases.push_back(repair("two sides of 5 beat one of 3", mxUINT8_CLASS,
         {{0, 0, 0, 0, 0}, {0, 5, 5, 0, 0}, {0, 1, 5, 1, 0}, {0, 3, 0, 1, 0}, {0, 0, 0, 1, 0}},
         {{0, 0, 0, 0, 0}, {0, 5, 5, 0, 0}, {0, 5, 5, 1, 0}, {0, 3, 0, 1, 0}, {0, 0, 0, 1, 0}}));
    // The single pixel has 5 above and 3 on its right, one contact each. Starting from the lowest
    // label and replacing the best only on a strictly larger count gives 3.
    cases.push_back(repair("one side each of 5 and 3: the lower label", mxUINT8_CLASS,
         {{0, 0, 0, 0, 0}, {0, 5, 0, 0, 0}, {0, 1, 3, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}},
         {{0, 0, 0, 0, 0}, {0, 5, 0, 0, 0}, {0, 3, 3, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}}));
    // Pieces are numbered down the columns from the left, so the left piece of label 2 is number 1
    // and stays. The right one touches 6 along two sides and becomes 6.
    cases.push_back(repair("equally large pieces: the one numbered first keeps the label", mxUINT8_CLASS,
         {{0, 0, 0, 0, 0}, {0, 2, 6, 2, 0}, {0, 2, 6, 2, 0}, {0, 0, 0, 0, 0}},
         {{0, 0, 0, 0, 0}, {0, 2, 6, 6, 0}, {0, 2, 6, 6, 0}, {0, 0, 0, 0, 0}}));
    // Label 1's single pixel has 4 above and on its left and 2 below, so it becomes 4. Label 2's
    // single pixel lies under it and now sees 4 there; counted on the input image it would see 1
    // and become 1. Labels are therefore handled in ascending order, on the output as changed so
    // far.
    cases.push_back(repair("order: label 2 counts the pixel label 1 gave to 4", mxUINT8_CLASS,
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 1, 1, 4, 4, 0, 0},
          {0, 1, 1, 4, 1, 0, 0},
          {0, 0, 0, 0, 2, 0, 0},
          {0, 2, 2, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0}},
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 1, 1, 4, 4, 0, 0},
          {0, 1, 1, 4, 4, 0, 0},
          {0, 0, 0, 0, 4, 0, 0},
          {0, 2, 2, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0}}));
    // Contacts are kept apart by piece: the one at row 1 has 8 on its left and the one at row 4
    // has 6 on its left. A count pooled over both would tie 6 with 8 and send them to one label.
    cases.push_back(repair("three pieces: the two smaller go to different labels", mxUINT8_CLASS,
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 1, 1, 0, 8, 1, 0},
          {0, 1, 1, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 6, 1, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0}},
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 1, 1, 0, 8, 8, 0},
          {0, 1, 1, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 6, 6, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0}}));
    cases.push_back(repair("fractions are dropped first: 1.7 and 1.2 are one label", mxDOUBLE_CLASS,
         {{0, 0, 0, 0}, {0, 1.7, 1.2, 0}, {0, 2.5, 0, 0}, {0, 0, 0, 0}},
         {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}}));
    // 40000 does not fit a signed 16-bit integer, so it also shows that uint16 labels reach the
    // int32 result without changing sign.
    cases.push_back(repair("connected labels come back unchanged", mxUINT16_CLASS,
         {{40000, 40000, 3}, {0, 3, 3}, {12, 12, 0}}, {{40000, 40000, 3}, {0, 3, 3}, {12, 12, 0}}));
    cases.push_back(repair("one pixel", mxSINGLE_CLASS, {{7}}, {{7}}));
    for (const repair_case& c : cases) {
        // Copied before the call, so that a plug-in writing into its argument is noticed.
        array_ptr before = test::copy_of(c.image.get());
        array_ptr out = repaired(c.image.get());
        EXPECT_TRUE(test::same_array(out.get(), c.expected.get())) << c.name;
        EXPECT_TRUE(test::same_array(c.image.get(), before.get())) << c.name << ": argument changed";
    }
}

TEST(FragmentMerge, AgreesWithReferenceOnRandomImages)
{
    std::mt19937 rng(7041);
    // In the first three shapes every pixel lies on the edge, so no piece can gain a contact; the
    // larger ones have inner pixels to reassign.
    const std::vector<std::pair<int32_t, int32_t>> shapes = {{1, 9}, {9, 1}, {2, 2}, {6, 8}, {13, 11}, {40, 30}};
    for (int round = 0; round < 8; ++round) {
        for (auto [M, N] : shapes) {
            // Few labels over many pixels split often; an offset makes the
            // rank table and contact table wide.
            const int32_t kinds = 2 + round;
            // Background stays 0 and only labels are shifted: with 2 + 1 kinds in round 1, the
            // values are 0 and 1001 to 1003.
            const int32_t offset = round % 2 == 0 ? 0 : 1000;
            std::uniform_int_distribution<int32_t> label(0, kinds);
            std::vector<double> values(static_cast<std::size_t>(M) * N);
            for (double& v : values) {
                const int32_t l = label(rng);
                v = l == 0 ? 0 : l + offset;
            }
            // The reference takes whole int32 labels, the plug-in the same numbers as doubles, so
            // the conversion of the input is part of what is compared.
            std::vector<int32_t> image(values.begin(), values.end());
            const std::vector<int32_t> expected = reference::repair(image, M, N);
            array_ptr argument = test::from_values(mxDOUBLE_CLASS, M, N, values);
            array_ptr out = repaired(argument.get());
            EXPECT_TRUE(test::same_array(out.get(),
                                         test::from_values(mxINT32_CLASS, M, N, {expected.begin(), expected.end()}).get()))
                << M << "x" << N << " round " << round;
        }
    }
}

TEST(FragmentMerge, ManyLabelsAndSharedBuckets)
{
    // 150 labels (the gather buffer of 100 doubles), six of them in bucket
    // 1 of 113 (that bucket doubles), every label split in two: a 2-pixel
    // piece and a stray pixel two columns on, above label 2000, which runs
    // along the bottom row.
    const int32_t M = 5;
    std::vector<int32_t> values;
    for (int32_t k = 1; k <= 144; ++k) values.push_back(k + 1);
    for (int32_t k = 0; k < 6; ++k) values.push_back(1 + 113 * (k + 1));
    // Four columns per entry, for the pair, a gap, the stray pixel and a gap, plus one at the end.
    // With 150 entries that is 601 columns, and the last stray pixel is in column 599, off the
    // edge, where its contact counts.
    const auto N = static_cast<int32_t>(4 * values.size() + 1);
    std::vector<int32_t> image(static_cast<std::size_t>(M) * N, 0);
    for (int32_t c = 0; c < N; ++c) image[c * M + 4] = 2000;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const int32_t c = static_cast<int32_t>(4 * k + 1);
        image[c * M + 1] = values[k];
        image[c * M + 2] = values[k];
        image[(c + 2) * M + 2] = values[k];
        // Joins the pixel below the stray one to the bottom row, so 2000 stays in one piece and is
        // the stray pixel's sole labelled neighbour.
        image[(c + 2) * M + 3] = 2000;
    }
    const std::vector<int32_t> expected = reference::repair(image, M, N);
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Checks the reference first: if the fixture moved no stray pixel, agreement between the
        // two would prove little.
        EXPECT_EQ(expected[(4 * k + 3) * M + 2], 2000) << "stray pixel of label " << values[k];
    }
    array_ptr argument = test::from_values(mxINT32_CLASS, M, N, {image.begin(), image.end()});
    array_ptr out = repaired(argument.get());
    EXPECT_TRUE(test::same_array(out.get(), test::from_values(mxINT32_CLASS, M, N, {expected.begin(), expected.end()}).get()));
}

TEST(FragmentMerge, AllBackgroundNeverCallsTheLabeller)
{
    int calls = 0;
    // Counts and then forwards to the real labeller, so the repair itself goes on as usual. The
    // counter is declared first because the override refers to it until the end of the test.
    labeller_override counting([&](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
        ++calls;
        return embedded_host::bwlabel(nlhs, plhs, nrhs, prhs);
    });
    array_ptr zeros = create_array(mxUINT8_CLASS, 3, 4);
    array_ptr out = repaired(zeros.get());
    // A newly created array is filled with zeros, which is the whole expected answer here.
    EXPECT_TRUE(test::same_array(out.get(), create_array(mxINT32_CLASS, 3, 4).get()));
    EXPECT_EQ(calls, 0);

    // And once per label otherwise, whole or split.
    array_ptr two_labels = matrix(mxUINT8_CLASS, {{1, 0, 1}, {0, 2, 0}});
    // The result is dropped; what matters is the counter, still 0 at this point. Label 1 is in two
    // pieces and label 2 in one, which makes two calls.
    repaired(two_labels.get());
    EXPECT_EQ(calls, 2);
}

TEST(FragmentMerge, SecondArgumentIsIgnored)
{
    // Both labels are split, so the repair has work to do. Label 1 keeps its upper left pixel and
    // gives the other to 2, which it touches twice; that pixel then joins label 2's two, leaving
    // 1, 2 over 2, 2 in the middle.
    array_ptr image = matrix(mxUINT8_CLASS, {{0, 0, 0, 0}, {0, 1, 2, 0}, {0, 2, 1, 0}, {0, 0, 0, 0}});
    array_ptr alone = repaired(image.get());
    std::vector<array_ptr> seconds;
    // A char array, a sparse one and an empty complex one: each would be refused as the image, so
    // a check applied to the second argument by mistake would show.
    seconds.push_back(matrix(mxCHAR_CLASS, {{120, 121}}));
    seconds.push_back(embedded_host::create_sparse(mxDOUBLE_CLASS, 9, 9));
    seconds.push_back(create_array(mxDOUBLE_CLASS, 0, 0, mxCOMPLEX));
    for (const array_ptr& second : seconds) {
        auto outcome = test::call_ok(test::fragment_merge(), 1, {image.get(), second.get()});
        ASSERT_EQ(outcome.results.size(), 1u);
        EXPECT_TRUE(test::same_array(outcome.results[0].get(), alone.get()));
    }
}

// Answers in place of bwlabel: the real one's, then `spoil` applied to them.
embedded_host::host_function spoiled(std::function<void(mxArray* plhs[])> spoil)
{
    // Holds its own copy of the spoiling function, because the returned labeller is called after
    // this function has ended. The real status is passed on, so a refusal must come from looking
    // at the answer and not from a failed call.
    return [spoil](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
        const int status = embedded_host::bwlabel(nlhs, plhs, nrhs, prhs);
        spoil(plhs);
        return status;
    };
}

// Frees the real answer before the slot is overwritten, then gives up ownership to the slot, as
// the labeller's caller expects. An empty pointer leaves the slot null, which is how a missing
// count is made.
void replace(mxArray*& slot, array_ptr with) { mxDestroyArray(slot); slot = with.release(); }

TEST(FragmentMerge, LabellerFailureOrMalformedAnswerEndsTheCall)
{
    // Label 1 in two pieces inside a 3 x 4 window, which also holds a pixel
    // of label 2 at window index 2; the mask is true at indices 0, 6 and 7.
    array_ptr image = matrix(mxUINT8_CLASS, {{1, 0, 1, 0}, {0, 0, 1, 0}, {2, 0, 0, 0}});
    struct row {
        const char* name;
        embedded_host::host_function labeller;
    };
    // Indices run down the columns: 4 is the background pixel at row 1, column 1, and 11 the last
    // of the twelve. The real answer has piece 1 at index 0, piece 2 at 6 and 7, and the count 2,
    // so 3 is the first component number above the count and 13 the first count above the window's
    // size.
    const std::vector<row> rows = {
        {"the call fails", [](int, mxArray*[], int, mxArray*[]) { return 1; }},
        {"it throws", [](int, mxArray*[], int, mxArray*[]) -> int { throw std::runtime_error("bwlabel broke"); }},
        {"no count", spoiled([](mxArray* plhs[]) { replace(plhs[1], nullptr); })},
        {"components of int32", spoiled([](mxArray* plhs[]) { replace(plhs[0], create_array(mxINT32_CLASS, 3, 4)); })},
        {"components of the wrong size", spoiled([](mxArray* plhs[]) { replace(plhs[0], create_array(mxDOUBLE_CLASS, 4, 3)); })},
        {"complex components", spoiled([](mxArray* plhs[]) { replace(plhs[0], create_array(mxDOUBLE_CLASS, 3, 4, mxCOMPLEX)); })},
        {"count 1.5", spoiled([](mxArray* plhs[]) { *mxGetPr(plhs[1]) = 1.5; })},
        {"count -1", spoiled([](mxArray* plhs[]) { *mxGetPr(plhs[1]) = -1; })},
        {"count above h*w", spoiled([](mxArray* plhs[]) { *mxGetPr(plhs[1]) = 13; })},
        {"count NaN", spoiled([](mxArray* plhs[]) { *mxGetPr(plhs[1]) = NAN; })},
        {"count of int32", spoiled([](mxArray* plhs[]) { replace(plhs[1], matrix(mxINT32_CLASS, {{2}})); })},
        {"component above the count", spoiled([](mxArray* plhs[]) { mxGetPr(plhs[0])[0] = 3; })},
        {"negative component", spoiled([](mxArray* plhs[]) { mxGetPr(plhs[0])[4] = -1; })},
        {"fractional component", spoiled([](mxArray* plhs[]) { mxGetPr(plhs[0])[0] = 1.5; })},
        {"huge component", spoiled([](mxArray* plhs[]) { mxGetPr(plhs[0])[0] = 1e12; })},
        {"NaN component", spoiled([](mxArray* plhs[]) { mxGetPr(plhs[0])[11] = NAN; })},
        // A piece outside the mask would be rewritten, erasing what is there.
        {"a piece on label 2's pixel", spoiled([](mxArray* plhs[]) { mxGetPr(plhs[0])[2] = 2; })},
        {"a piece on the background", spoiled([](mxArray* plhs[]) { mxGetPr(plhs[0])[4] = 1; })},
        {"every pixel one piece", spoiled([](mxArray* plhs[]) {
             // The ones agree with a count of 1 and are whole and in range, so this answer can be
             // refused only for pieces lying outside the mask.
             for (int j = 0; j < 12; ++j) mxGetPr(plhs[0])[j] = 1;
             *mxGetPr(plhs[1]) = 1;
         })},
        {"a mask pixel in no piece", spoiled([](mxArray* plhs[]) { mxGetPr(plhs[0])[7] = 0; })},
        {"no pieces at all", spoiled([](mxArray* plhs[]) {
             // Zeros with a count of 0 agree with each other as well; what is wrong is that the
             // mask has pixels and no piece covers them.
             for (int j = 0; j < 12; ++j) mxGetPr(plhs[0])[j] = 0;
             *mxGetPr(plhs[1]) = 0;
         })},
    };
    for (const row& r : rows) {
        // Lives for one row, so the built-in labeller is back before the next one is installed.
        labeller_override with(r.labeller);
        EXPECT_EQ(test::call_error(test::fragment_merge(), 1, {image.get()}), labeller_failed) << r.name;
    }
    // Removing the name is a different failure from a labeller that returns an error: the host
    // then has nothing to call.
    embedded_host::unregister_function("bwlabel");
    EXPECT_EQ(test::call_error(test::fragment_merge(), 1, {image.get()}), labeller_failed) << "no bwlabel at all";
    // No override object undoes the removal above, so the built-in functions are put back by hand;
    // later tests in the same process need bwlabel.
    embedded_host::register_builtin_functions();
}

// The answer's check as first written, with the mask rule beside it: a
// component number must be whole, from 0 to the count, and non-zero exactly
// on the mask.
bool plain_answer_is_sound(const std::vector<double>& numbers, const std::vector<bool>& mask, double pieces)
{
    for (std::size_t j = 0; j < numbers.size(); ++j) {
        const double v = numbers[j];
        // The range is tested first, so the cast to int32 sees only values that fit. Written as a
        // negated condition it also refuses NaN, which fails every comparison. 1.5 is cast to 1,
        // differs from it and is refused.
        if (!(v >= 0.0 && v <= pieces && static_cast<int32_t>(v) == v)) return false;
        // Negative zero equals zero, so it passes on the background and fails on the mask. Which
        // piece a mask pixel belongs to is not judged: 2 in place of 1 passes when the count is 2.
        if ((v != 0.0) != mask[j]) return false;
    }
    return true;
}

TEST(FragmentMerge, AnswerCheckAgreesWithThePlainCheckOnSpoiledAnswers)
{
    // Label 1 in its window, in two pieces or whole; one component of the
    // real answer replaced by a value near the edges of what passes.
    struct fixture {
        array_ptr image;
        std::vector<bool> mask;  // label 1's window, column-major
        // The labeller's true count for label 1, left unspoiled, and so the upper limit for a
        // component number.
        double pieces;
    };
    std::vector<fixture> fixtures;
    // The window is label 1's box with one more row and column where the image has them, here the
    // whole 3 x 4 image.
    fixtures.push_back({matrix(mxUINT8_CLASS, {{1, 0, 1, 0}, {0, 0, 1, 0}, {2, 0, 0, 0}}),
                        {true, false, false, false, false, false, true, true, false, false, false, false}, 2});
    // Here the window is 2 x 3 and leaves out label 2's row. The label is whole, so its answer
    // must be checked even though nothing needs repair, and 2.0, which can pass in the first
    // fixture, is now above the count.
    fixtures.push_back({matrix(mxUINT8_CLASS, {{1, 1, 0}, {0, 0, 0}, {2, 0, 0}}),
                        {true, false, true, false, false, false}, 1});
    // 1e-300 and 1.9999999999999998 are within range but not whole. 2147483648 is one past the
    // largest int32 and, like the infinities and the larger value, must be refused before any
    // cast.
    const std::vector<double> values = {0.0, -0.0, 1.0, 2.0, 3.0, 0.5, 1.0000001, -1.0, 1e-300, 4503599627370497.0,
                                        2147483648.0, NAN, INFINITY, -INFINITY, 1.9999999999999998};
    std::mt19937 rng(4401);
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    for (const fixture& f : fixtures) {
        std::uniform_int_distribution<std::size_t> at(0, f.mask.size() - 1);
        for (int round = 0; round < 200; ++round) {
            const std::size_t j = at(rng);
            const double v = values[pick(rng)];
            // Serves as record and as flag: empty means that label 1's answer has not come yet. It
            // is declared before the override, which refers to it.
            std::vector<double> numbers;
            labeller_override with(spoiled([&](mxArray* plhs[]) {
                // The index was drawn for label 1's window, and label 2's is smaller in the first
                // fixture, so a later answer must not be written to.
                if (!numbers.empty()) return;  // label 2's answer stands
                mxGetPr(plhs[0])[j] = v;
                // Taken after the change, so the plain check judges the same numbers as the
                // plug-in.
                numbers.assign(mxGetPr(plhs[0]), mxGetPr(plhs[0]) + f.mask.size());
            }));
            // Called without the helpers that expect success or an error, since either can be
            // right here.
            auto outcome = test::fragment_merge().call(1, {f.image.get()});
            // Shows that the labeller was called and its answer spoiled; without that the
            // comparison below would mean nothing.
            ASSERT_EQ(numbers.size(), f.mask.size());
            // Works in both directions: an unsound answer that is accepted fails the test, and so
            // does a sound one that is refused.
            EXPECT_EQ(outcome.failed, !plain_answer_is_sound(numbers, f.mask, f.pieces))
                << f.pieces << " pieces, component " << j << " = " << v;
            if (outcome.failed) {
                EXPECT_EQ(outcome.message, labeller_failed);
            }
        }
    }
}

}  // namespace
