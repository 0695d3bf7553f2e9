// fragment_merge_mex under fuzzed calls: every call ends with the message
// its argument calls for, or returns an int32 image that agrees with the
// plain reference of the repair rule and keeps the rule's invariants.
// Bytes left after the call, starting with 0xA5, script a fuzzed bwlabel
// instead of the host's (fuzzed_labeller.h): a call given an answer that
// breaks the labeller's contract must end with the labeller's message.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "call_checks.h"
#include "flood_fill.h"
#include "fuzzed_labeller.h"
#include "plugin_call.h"
#include "plugin_messages.h"
#include "reference_kernels.h"

namespace {

const embedded_host::plugin* plugin = nullptr;

constexpr std::size_t reference_limit = 4096;  // pixels

// The first refusal the call must meet before any allocation, or "".
std::string expected_refusal(const plugin_call& call)
{
    const plugin_messages& m = fragment_merge_messages();
    if (call.args.empty() || call.args.size() > 2) return m.inputs;
    if (call.nlhs != 1) return m.outputs;
    const fuzz_argument& image = call.args[0];
    if (image.complex || image.empty() || image.sparse) return m.image_argument;
    if (!m.image_dimensions.empty() && image.more_than_two_dimensions()) return m.image_dimensions;
    const uint64_t rows = image.rows(), cols = image.columns();
    if (rows > INT32_MAX || cols > INT32_MAX || rows * cols > INT32_MAX) return m.too_large;
    return "";
}


// The contact walks of a call: each split label's table has (pieces + 1)
// x (largest label + 1) counters, allocated zero-filled whatever the pieces
// touch. With
// coverage tracing on every comparison a few large ones take seconds, so
// calls above this budget are left out; the walk itself stays covered by
// the smaller ones. Tables too large to allocate are not walked and stay in.
constexpr uint64_t contact_walk_budget = uint64_t{1} << 24;

uint64_t contact_walk(const std::vector<int32_t>& labels, int32_t M, int32_t N)
{
    int32_t largest = 0;
    for (const int32_t v : labels) largest = v > largest ? v : largest;
    if (uint64_t{4} * static_cast<uint64_t>(largest) > allocation_cap_bytes) return 0;  // the rank table fails first
    // Pieces of every label at once, numbered in order of their first pixel.
    const std::vector<int32_t> piece = reference::label_pieces(labels, M, N);
    std::map<int32_t, uint64_t> pieces;
    int32_t seen = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] <= seen) continue;
        seen = piece[i];
        if (labels[i] > 0) ++pieces[labels[i]];
    }
    uint64_t walk = 0;
    for (const auto& [label, count] : pieces) {
        const uint64_t table = (count + 1) * (static_cast<uint64_t>(largest) + 1);
        if (count > 1 && 4 * table <= allocation_cap_bytes) walk += table;
    }
    return walk;
}

std::vector<int32_t> intake(const fuzz_argument& image)
{
    std::vector<int32_t> labels(image.rows() * image.columns());
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = intake_label(image, i);
    return labels;
}

// `altered`: the labeller numbered or grouped pieces its own way, so only
// the invariants hold.
void check_result(const plugin_call& call, const embedded_host::call_outcome& outcome,
                  const std::vector<int32_t>& labels, bool altered)
{
    const fuzz_argument& image = call.args[0];
    expect(outcome.results.size() == 1, "wrong number of results", call, outcome);
    const mxArray* result = outcome.results[0].get();
    expect(mxGetClassID(result) == mxINT32_CLASS && !mxIsComplex(result) && mxGetM(result) == image.rows() &&
               mxGetN(result) == image.columns(),
           "the result is not int32 of the image's size", call, outcome);
    const auto* got = static_cast<const int32_t*>(mxGetData(result));

    // Invariants: background stays 0, every value is 0 or a label of the
    // argument.
    const std::set<int32_t> present(labels.begin(), labels.end());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == 0) expect(got[i] == 0, "background took a label", call, outcome);
        expect(got[i] == 0 || present.count(got[i]) > 0, "a value that is no label of the image", call, outcome);
    }

    if (altered || labels.size() > reference_limit) return;
    const std::vector<int32_t> expected =
        reference::repair(labels, static_cast<int32_t>(image.rows()), static_cast<int32_t>(image.columns()));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        expect(got[i] == expected[i], "the result differs from the reference at pixel " + std::to_string(i), call,
               outcome);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const embedded_host::plugin p(FRAGMENT_MERGE_PLUGIN);
    plugin = &p;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    byte_reader in(data, size);
    const plugin_call call = decode_call(in, {slot_kind::label_image, slot_kind::any, slot_kind::any});
    const plugin_messages& m = fragment_merge_messages();
    const std::string refusal = expected_refusal(call);

    // Past the checks: the intake copy, then the class, then the labels'
    // sign; each later step may run out of heap.
    std::string expected = refusal;
    std::vector<int32_t> labels;
    if (refusal.empty()) {
        if (!label_image_class(call.args[0].class_id)) {
            expected = m.image_type;
        } else {
            labels = intake(call.args[0]);
            for (const int32_t v : labels) {
                if (v < 0) expected = m.negative_label;
            }
            const auto M = static_cast<int32_t>(call.args[0].rows());
            const auto N = static_cast<int32_t>(call.args[0].columns());
            if (expected.empty() && contact_walk(labels, M, N) > contact_walk_budget) return -1;
        }
    }

    const bool fuzzed_labeller = in.byte() == 0xa5;
    labeller_record answers;
    if (fuzzed_labeller) install_fuzzed_labeller(&in, &answers);
    const embedded_host::call_outcome outcome = run_call(*plugin, call);
    if (fuzzed_labeller) embedded_host::register_builtin_functions();
    if (answers.broken) {
        expect(outcome.failed && outcome.message == m.labeller, "a broken labeller answer was used", call, outcome);
        return 0;
    }

    if (!refusal.empty()) {
        expect(outcome.failed && outcome.message == refusal, "expected \"" + refusal + "\"", call, outcome);
        return 0;
    }
    if (outcome.failed) {
        if (outcome.message == expected) return 0;
        // An injected failure may also show as the labeller's refusal: the
        // neighbour rule's scalar is made without storage.
        const bool heap = m.is_out_of_heap(outcome.message) || outcome.message == m.labeller;
        expect(heap && (outcome.injected_failure || exceeded_allocation_cap(outcome)), "the call failed without cause",
               call, outcome);
        return 0;
    }
    expect(expected.empty(), "expected \"" + expected + "\"", call, outcome);
    // A call that survived an injected failure (the neighbour rule on an
    // image that needs no labeller) must still give the right result.
    check_result(call, outcome, labels, answers.altered);
    return 0;
}
