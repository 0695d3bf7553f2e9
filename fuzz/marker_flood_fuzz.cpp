// marker_flood_mex under fuzzed calls: every call ends with the message its
// arguments call for, or returns int32 labels (and double distances) that
// agree with the plain reference of the propagation rule, and with the
// rule's invariants on images too large for the reference.
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "call_checks.h"
#include "plugin_call.h"
#include "plugin_messages.h"
#include "reference_kernels.h"

namespace {

const embedded_host::plugin* plugin = nullptr;

constexpr std::size_t reference_limit = 4096;  // pixels

// The first refusal the call must meet before any allocation, or "".
std::string expected_refusal(const plugin_call& call)
{
    const plugin_messages& m = marker_flood_messages();
    if (call.args.size() != 2) return m.inputs;
    if (call.nlhs < 1 || call.nlhs > 2) return m.outputs;
    const fuzz_argument& marker = call.args[0];
    const fuzz_argument& mask = call.args[1];
    if (marker.complex || marker.empty() || marker.sparse) return m.image_argument;
    if (!m.image_dimensions.empty() && marker.more_than_two_dimensions()) return m.image_dimensions;
    if (mask.class_id != mxLOGICAL_CLASS || mask.complex || mask.empty() || mask.sparse) return m.mask_argument;
    if (!m.mask_dimensions.empty() && mask.more_than_two_dimensions()) return m.mask_dimensions;
    if (mask.rows() != marker.rows() || mask.columns() != marker.columns()) return m.mismatch;
    const uint64_t rows = marker.rows(), cols = marker.columns();
    if (rows > INT32_MAX || cols > INT32_MAX || rows * cols > INT32_MAX) return m.too_large;
    return "";
}


void check_results(const plugin_call& call, const embedded_host::call_outcome& outcome)
{
    const fuzz_argument& marker = call.args[0];
    const fuzz_argument& mask = call.args[1];
    const auto M = static_cast<int32_t>(marker.rows());
    const auto N = static_cast<int32_t>(marker.columns());
    const std::size_t count = static_cast<std::size_t>(M) * N;

    expect(outcome.results.size() == static_cast<std::size_t>(call.nlhs), "wrong number of results", call, outcome);
    const mxArray* labels = outcome.results[0].get();
    expect(mxGetClassID(labels) == mxINT32_CLASS && !mxIsComplex(labels) && mxGetM(labels) == marker.rows() &&
               mxGetN(labels) == marker.columns(),
           "labels are not int32 of the marker's size", call, outcome);
    const mxArray* distance = call.nlhs == 2 ? outcome.results[1].get() : nullptr;
    if (distance != nullptr) {
        expect(mxGetClassID(distance) == mxDOUBLE_CLASS && !mxIsComplex(distance) &&
                   mxGetM(distance) == marker.rows() && mxGetN(distance) == marker.columns(),
               "distances are not double of the marker's size", call, outcome);
    }
    const auto* got = static_cast<const int32_t*>(mxGetData(labels));
    const double* steps = distance != nullptr ? mxGetPr(distance) : nullptr;

    std::vector<int32_t> markers(count);
    std::vector<unsigned char> inside(count);
    std::set<int32_t> marker_values;
    for (std::size_t i = 0; i < count; ++i) {
        markers[i] = intake_label(marker, i);
        inside[i] = mask.bytes[i];
        if (markers[i] != 0) marker_values.insert(markers[i]);
    }

    // Invariants: markers stay, every label is a marker's, a distance is 0
    // exactly on markers, otherwise a whole number of steps on a reached
    // mask pixel, +inf on an unreached one and NaN outside the mask.
    for (std::size_t i = 0; i < count; ++i) {
        if (markers[i] != 0) {
            expect(got[i] == markers[i], "a marker pixel changed its label", call, outcome);
            if (steps) expect(steps[i] == 0 && !std::signbit(steps[i]), "a marker's distance is not 0", call, outcome);
            continue;
        }
        expect(got[i] == 0 || marker_values.count(got[i]) > 0, "a label that is no marker's", call, outcome);
        expect(got[i] == 0 || inside[i], "a label grew outside the mask", call, outcome);
        if (steps == nullptr) continue;
        const double d = steps[i];
        if (got[i] != 0) {
            expect(d >= 1 && d == std::floor(d) && std::isfinite(d), "a grown pixel's distance is not a whole number", call, outcome);
        } else if (inside[i]) {
            expect(std::isinf(d) && d > 0, "an unreached mask pixel's distance is not +inf", call, outcome);
        } else {
            expect(std::isnan(d), "a pixel outside the mask has a distance", call, outcome);
        }
    }

    if (count > reference_limit) return;
    std::vector<int32_t> grown = markers;
    std::vector<double> expected_steps(count);
    reference::flood(grown, expected_steps, inside, M, N);
    for (std::size_t i = 0; i < count; ++i) {
        expect(got[i] == grown[i], "labels differ from the reference at pixel " + std::to_string(i), call, outcome);
        if (steps == nullptr) continue;
        const bool same = std::isnan(expected_steps[i]) ? std::isnan(steps[i]) : steps[i] == expected_steps[i];
        expect(same, "distances differ from the reference at pixel " + std::to_string(i), call, outcome);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static const embedded_host::plugin p(MARKER_FLOOD_PLUGIN);
    plugin = &p;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    byte_reader in(data, size);
    const plugin_call call = decode_call(in, {slot_kind::label_image, slot_kind::mask, slot_kind::any});
    const embedded_host::call_outcome outcome = run_call(*plugin, call);

    const plugin_messages& m = marker_flood_messages();
    const std::string refusal = expected_refusal(call);
    if (!refusal.empty()) {
        expect(outcome.failed && outcome.message == refusal, "expected \"" + refusal + "\"", call, outcome);
        return 0;
    }
    // Past the checks the first allocation is the labels' array; the
    // class is refused after it.
    if (outcome.injected_failure) {
        expect(outcome.failed && m.is_out_of_heap(outcome.message), "an allocation failed, the call went on", call,
               outcome);
        return 0;
    }
    if (!label_image_class(call.args[0].class_id)) {
        expect(outcome.failed && outcome.message == m.image_type, "expected the image type refusal", call, outcome);
        return 0;
    }
    if (outcome.failed) {
        expect(m.is_out_of_heap(outcome.message) && exceeded_allocation_cap(outcome),
               "the call failed without cause", call, outcome);
        return 0;
    }
    check_results(call, outcome);
    return 0;
}
