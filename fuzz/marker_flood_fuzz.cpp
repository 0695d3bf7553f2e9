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


// The results are int32 labels and, when asked for, double distances, of
// the marker's size.
void check_shapes(const plugin_call& call, const embedded_host::call_outcome& outcome)
{
    const fuzz_argument& marker = call.args[0];
    expect(outcome.results.size() == static_cast<std::size_t>(call.nlhs), "wrong number of results", call, outcome);
    const mxArray* labels = outcome.results[0].get();
    expect(mxGetClassID(labels) == mxINT32_CLASS && !mxIsComplex(labels) && mxGetM(labels) == marker.rows() &&
               mxGetN(labels) == marker.columns(),
           "labels are not int32 of the marker's size", call, outcome);
    if (call.nlhs == 2) {
        const mxArray* distance = outcome.results[1].get();
        expect(mxGetClassID(distance) == mxDOUBLE_CLASS && !mxIsComplex(distance) &&
                   mxGetM(distance) == marker.rows() && mxGetN(distance) == marker.columns(),
               "distances are not double of the marker's size", call, outcome);
    }
}

// The markers as the intake converts them, the mask, and what the call
// returned (`steps` null without distances).
struct flood_seen {
    std::vector<int32_t> markers;
    std::vector<unsigned char> inside;
    const int32_t* got;
    const double* steps;
};

// Invariants: markers stay, every label is a marker's, a distance is 0
// exactly on markers, otherwise a whole number of steps on a reached mask
// pixel, +inf on an unreached one and NaN outside the mask.
void check_invariants(const flood_seen& f, const plugin_call& call, const embedded_host::call_outcome& outcome)
{
    const std::set<int32_t> marker_values(f.markers.begin(), f.markers.end());
    for (std::size_t i = 0; i < f.markers.size(); ++i) {
        const int32_t got = f.got[i];
        if (f.markers[i] != 0) {
            expect(got == f.markers[i], "a marker pixel changed its label", call, outcome);
            if (f.steps) {
                expect(f.steps[i] == 0 && !std::signbit(f.steps[i]), "a marker's distance is not 0", call, outcome);
            }
            continue;
        }
        expect(got == 0 || marker_values.count(got) > 0, "a label that is no marker's", call, outcome);
        expect(got == 0 || f.inside[i], "a label grew outside the mask", call, outcome);
        if (f.steps == nullptr) continue;
        const double d = f.steps[i];
        if (got != 0) {
            expect(d >= 1 && d == std::floor(d) && std::isfinite(d), "a grown pixel's distance is not a whole number",
                   call, outcome);
        } else if (f.inside[i]) {
            expect(std::isinf(d) && d > 0, "an unreached mask pixel's distance is not +inf", call, outcome);
        } else {
            expect(std::isnan(d), "a pixel outside the mask has a distance", call, outcome);
        }
    }
}

// Labels and distances are those of the plain reference flood.
void check_against_reference(const flood_seen& f, int32_t M, int32_t N, const plugin_call& call,
                             const embedded_host::call_outcome& outcome)
{
    std::vector<int32_t> grown = f.markers;
    std::vector<double> expected_steps(f.markers.size());
    reference::flood(grown, expected_steps, f.inside, M, N);
    for (std::size_t i = 0; i < f.markers.size(); ++i) {
        expect(f.got[i] == grown[i], "labels differ from the reference at pixel " + std::to_string(i), call, outcome);
        if (f.steps == nullptr) continue;
        const bool same = std::isnan(expected_steps[i]) ? std::isnan(f.steps[i]) : f.steps[i] == expected_steps[i];
        expect(same, "distances differ from the reference at pixel " + std::to_string(i), call, outcome);
    }
}

void check_results(const plugin_call& call, const embedded_host::call_outcome& outcome)
{
    check_shapes(call, outcome);
    const fuzz_argument& marker = call.args[0];
    const fuzz_argument& mask = call.args[1];
    const auto M = static_cast<int32_t>(marker.rows());
    const auto N = static_cast<int32_t>(marker.columns());
    const std::size_t count = static_cast<std::size_t>(M) * N;
    flood_seen f{std::vector<int32_t>(count), std::vector<unsigned char>(count),
                 static_cast<const int32_t*>(mxGetData(outcome.results[0].get())),
                 call.nlhs == 2 ? mxGetPr(outcome.results[1].get()) : nullptr};
    for (std::size_t i = 0; i < count; ++i) {
        f.markers[i] = intake_label(marker, i);
        f.inside[i] = mask.bytes[i];
    }
    check_invariants(f, call, outcome);
    if (count <= reference_limit) check_against_reference(f, M, N, call, outcome);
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
