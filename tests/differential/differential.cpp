// Seeded random cases for both plug-ins, run on the embedded host and
// compared with what Octave made of the same case files. The embedded
// host's plug-ins are those plugin_choice.h names.
//
//   differential generate DIR COUNT SEED   cases and the embedded results
//   differential compare DIR COUNT         embedded against Octave results
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "case_files.h"
#include "embedded_host.h"
#include "flood_fill.h"
#include "plugin_choice.h"
#include "synthetic_regions.h"
#include "visit_class.h"

namespace {

using embedded_host::array_ptr;
using rng_t = std::mt19937_64;

const mxClassID classes[] = {mxUINT8_CLASS, mxUINT16_CLASS, mxINT32_CLASS, mxDOUBLE_CLASS};
// Indexed by test_case::function, so the order must match the plugins array in generate and the
// codes in the case files.
const char* const function_names[] = {"marker_flood_mex", "fragment_merge_mex"};

// Both ends are included, so array indices are drawn from 0 to size - 1.
int32_t uniform(rng_t& rng, int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }

// Sizes from 1 x 1 to 256 x 256, small ones more often; some single rows
// and columns.
std::pair<int32_t, int32_t> shape(rng_t& rng)
{
    auto side = [&] {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        // Squaring u favours small sides: u = 0.5 gives 1 + 63 = 64, so about half the sides are
        // 64 or less. As u stays below 1, the largest side is 1 + 255 = 256.
        return 1 + static_cast<int32_t>(u * u * 255.999);
    };
    // Of 20 equally likely rolls, two give a single row, two a single column, one the full 256 x
    // 256 and fifteen two independent sides.
    switch (uniform(rng, 0, 19)) {
    case 0:
    case 1: return {1, side()};
    case 2:
    case 3: return {side(), 1};
    case 4: return {256, 256};
    default: return {side(), side()};
    }
}

// The cap keeps a label representable in its class; int32 and double share a limit of 100000.
int32_t largest_label(mxClassID c) { return c == mxUINT8_CLASS ? 255 : c == mxUINT16_CLASS ? 65535 : 100000; }

// True when some label has two equally large largest pieces: which of them
// keeps the label depends on the labeller's numbering, which differs
// between hosts.
bool has_piece_tie(const std::vector<int32_t>& image, int32_t M, int32_t N)
{
    std::vector<int32_t> sizes;
    const std::vector<int32_t> piece = reference::label_pieces(image, M, N, 4, &sizes);
    std::vector<std::pair<int32_t, int32_t>> pieces;  // (label, size)
    // Marks pieces already listed, so that a piece is entered once, at its first pixel, with the
    // label found there.
    std::vector<char> seen(sizes.size(), 0);
    for (int32_t i = 0; i < M * N; ++i) {
        const int32_t p = piece[i];
        if (p == 0 || seen[p]) continue;
        seen[p] = 1;
        pieces.emplace_back(image[i], sizes[p]);
    }
    // Labels ascend and sizes descend within a label, which puts the two largest pieces of a label
    // side by side at the start of its group.
    std::sort(pieces.begin(), pieces.end(), [](auto a, auto b) { return a.first != b.first ? a.first < b.first : a.second > b.second; });
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        // Only the first two entries of a group matter. Sizes 9, 9, 4 for one label are a tie; 9,
        // 4, 4 are not, because at the second 4 the entry two places back still has the same
        // label.
        if (pieces[k].first == pieces[k - 1].first && pieces[k].second == pieces[k - 1].second &&
            (k == 1 || pieces[k - 2].first != pieces[k].first)) {
            return true;
        }
    }
    return false;
}

// A label image of 1 to 2,000 labels, some background, and some labels
// given to 2 to 5 separate regions.
differential::test_case fragment_case(rng_t& rng)
{
    // Draws again from the same generator until an image has no tie, so the accepted case still
    // follows from the seed alone.
    for (;;) {
        const auto [M, N] = shape(rng);
        const mxClassID c = classes[uniform(rng, 0, 3)];
        // Allows about one region per three pixels, within the class's labels. A 10 x 10 uint8
        // image gives min(2000, 33, 255) = 33, a 256 x 256 one 255, and a 1 x 1 image still gets
        // 1.
        const int32_t top = std::min({2000, std::max(1, M * N / 3), largest_label(c)});
        const int32_t regions = uniform(rng, 0, 3) == 0 ? top : uniform(rng, 1, top);
        const std::vector<int32_t> region = reference::grow_regions(rng, M, N, regions);

        // Starts with a different label for each region. The loop can end only because regions is
        // at most largest_label(c); at 255 uint8 regions it has to draw every label from 1 to 255.
        std::set<int32_t> distinct;
        while (static_cast<int32_t>(distinct.size()) < regions) distinct.insert(uniform(rng, 1, largest_label(c)));
        std::vector<int32_t> value(distinct.begin(), distinct.end());
        // The set yields its values in ascending order; shuffling breaks the link between region
        // number and label size.
        std::shuffle(value.begin(), value.end(), rng);
        for (int32_t k = 0; k < regions; ++k) {
            // About 20 in 100 regions become background and 15 in 100 pass their label on to one
            // to four random slots. A slot may be the region itself, one already handled or one
            // still to be rolled, so a background region can get a label back and the copies can
            // be fewer than drawn.
            const int32_t roll = uniform(rng, 0, 99);
            if (roll < 20) {
                value[k] = 0;
            } else if (roll < 35) {
                const int32_t extra = uniform(rng, 1, 4);
                for (int32_t e = 0; e < extra; ++e) value[uniform(rng, 0, regions - 1)] = value[k];
            }
        }
        std::vector<int32_t> image(region.size());
        // Region numbers index value directly, so they have to lie between 0 and regions - 1.
        for (std::size_t i = 0; i < region.size(); ++i) image[i] = value[region[i]];
        if (has_piece_tie(image, M, N)) continue;

        differential::test_case tc;
        tc.function = 1;
        tc.nlhs = 1;
        array_ptr a = embedded_host::create_array(c, M, N);
        // The second draw happens only for doubles; half of those cases get fractional labels.
        const bool fractions = c == mxDOUBLE_CLASS && uniform(rng, 0, 1) == 1;
        embedded_host::visit_label_class(
            c,
            [&](auto type) {
                using T = typename decltype(type)::type;
                T* d = static_cast<T*>(mxGetData(a.get()));
                for (std::size_t i = 0; i < image.size(); ++i) {
                    const int32_t v = image[i];
                    if constexpr (std::is_floating_point_v<T>) {
                        // The fraction is drawn per pixel: label 12 may be stored as 12, 12.25,
                        // 12.5 or 12.75, all of which truncate to 12. Background stays exactly 0.
                        d[i] = static_cast<T>(v + (fractions && v != 0 ? 0.25 * uniform(rng, 0, 3) : 0.0));
                    } else {
                        d[i] = static_cast<T>(v);
                    }
                }
            },
            [] {});
        tc.args.push_back(std::move(a));
        return tc;
    }
}

// Markers scattered over blob-shaped masks, with one or two results.
differential::test_case flood_case(rng_t& rng)
{
    const auto [M, N] = shape(rng);
    const mxClassID c = classes[uniform(rng, 0, 3)];
    const std::vector<int32_t> blobs = reference::grow_regions(rng, M, N, std::max(1, M * N / 40));
    const int32_t keep_percent = uniform(rng, 30, 95);
    array_ptr mask = embedded_host::create_array(mxLOGICAL_CLASS, M, N);
    // The product wraps modulo 2^32 and depends only on the blob number, so a blob is kept or
    // dropped as a whole. Blob 1 gives 61 and is kept when keep_percent is 62 or more; blob 2
    // gives 26 and is kept at any percentage drawn here.
    for (int32_t i = 0; i < M * N; ++i) mxGetLogicals(mask.get())[i] = (blobs[i] * 2654435761u) % 100 < static_cast<uint32_t>(keep_percent);

    array_ptr marker = embedded_host::create_array(c, M, N);
    // Zero markers is a valid case, and small images get no more markers than they have pixels.
    const int32_t markers = uniform(rng, 0, std::min(60, M * N));
    const bool negative = c == mxINT32_CLASS || c == mxDOUBLE_CLASS;
    for (int32_t k = 0; k < markers; ++k) {
        // Positions can repeat; the later marker then overwrites the earlier one.
        const int32_t i = uniform(rng, 0, M * N - 1);
        // 5000 fits the three wider classes, while uint8 needs its own limit.
        int32_t v = uniform(rng, 1, c == mxUINT8_CLASS ? 255 : 5000);
        if (negative && uniform(rng, 0, 3) == 0) v = -v;
        embedded_host::visit_label_class(
            c,
            [&](auto type) {
                using T = typename decltype(type)::type;
                T* d = static_cast<T*>(mxGetData(marker.get()));
                if constexpr (std::is_floating_point_v<T>) {
                    // About one double marker in 21 is NaN. The others lie halfway between
                    // integers: 7 becomes 7.5 and -7 becomes -6.5.
                    d[i] = static_cast<T>(uniform(rng, 0, 20) == 0 ? NAN : v + 0.5);
                } else {
                    d[i] = static_cast<T>(v);
                }
            },
            [] {});
    }
    differential::test_case tc;
    tc.function = 0;
    tc.nlhs = static_cast<uint32_t>(uniform(rng, 1, 2));
    tc.args.push_back(std::move(marker));
    tc.args.push_back(std::move(mask));
    return tc;
}

// A case each plug-in refuses, so that the hosts' messages are compared
// too: a negative label, or a mask of another size.
differential::test_case refused_case(rng_t& rng, uint32_t function)
{
    differential::test_case tc;
    tc.function = function;
    tc.nlhs = 1;
    const auto [M, N] = shape(rng);
    if (function == 1) {
        array_ptr image = embedded_host::create_array(uniform(rng, 0, 1) == 0 ? mxINT32_CLASS : mxDOUBLE_CLASS, M, N);
        const int32_t i = uniform(rng, 0, M * N - 1);
        if (mxGetClassID(image.get()) == mxINT32_CLASS) {
            static_cast<int32_t*>(mxGetData(image.get()))[i] = -uniform(rng, 1, 1000);
        } else {
            mxGetPr(image.get())[i] = -1.5;
        }
        tc.args.push_back(std::move(image));
    } else {
        tc.args.push_back(embedded_host::create_array(mxUINT8_CLASS, M, N));
        // One extra row makes the sizes differ for any shape: a 1 x 5 marker gets a 2 x 5 mask.
        tc.args.push_back(embedded_host::create_array(mxLOGICAL_CLASS, M + 1, N));
    }
    return tc;
}

// Builds names such as DIR/case_0007.lmx. generate and compare both go through here, and the
// Octave side has to follow the same pattern with the kind "octave".
std::string file(const std::string& dir, const char* kind, int index)
{
    char name[64];
    std::snprintf(name, sizeof name, "/%s_%04d.lmx", kind, index);
    return dir + name;
}

// Writes a case file and the embedded host's result for each index, and stops with 1 at the first
// call that leaks or faults.
int generate(const std::string& dir, int count, uint64_t seed)
{
    // The position is the function code: 0 for marker flood, 1 for fragment merge.
    const embedded_host::plugin plugins[] = {
        embedded_host::plugin(test::chosen_plugin(MARKER_FLOOD_PLUGIN, MARKER_FLOOD_PORTABLE_PLUGIN)),
        embedded_host::plugin(test::chosen_plugin(FRAGMENT_MERGE_PLUGIN, FRAGMENT_MERGE_PORTABLE_PLUGIN))};
    for (int k = 0; k < count; ++k) {
        // Each case has its own generator, so case k is the same whatever COUNT is and however
        // many draws earlier cases took. Seed 1 and k = 7 give 1000010.
        rng_t rng(seed * 1000003u + static_cast<uint64_t>(k));
        // Cases 49, 149 and so on are refused fragment cases, 99, 199 and so on refused flood
        // cases. Of the rest, indices 2, 5, 8 and so on are floods and the others fragments.
        const differential::test_case tc = k % 50 == 49 ? refused_case(rng, k % 100 == 49 ? 1 : 0)
                                         : k % 3 == 2   ? flood_case(rng)
                                                        : fragment_case(rng);
        // Written before the call, so the input is already on its way to disk if the plug-in
        // brings the process down.
        differential::write_case(file(dir, "case", k), tc);

        // These pointers are borrowed from tc, which has to outlive the call.
        std::vector<const mxArray*> args;
        for (const auto& a : tc.args) args.push_back(a.get());
        embedded_host::call_outcome outcome = plugins[tc.function].call(static_cast<int>(tc.nlhs), args);
        if (!outcome.leaks.empty() || !outcome.faults.empty()) {
            std::cerr << "case " << k << ": the call misused the host\n";
            return 1;
        }
        differential::results r;
        r.failed = outcome.failed;
        r.message = outcome.message;
        r.arrays = std::move(outcome.results);
        differential::write_results(file(dir, "embedded", k), r);
    }
    return 0;
}

// Returns an empty string when the arrays agree, otherwise the first reason found. Class and size
// are settled first, because the element loops rely on both arrays having the same layout.
std::string difference(const mxArray* a, const mxArray* b)
{
    if (mxGetClassID(a) != mxGetClassID(b)) return "classes differ";
    if (mxGetM(a) != mxGetM(b) || mxGetN(a) != mxGetN(b)) return "sizes differ";
    const std::size_t count = mxGetM(a) * mxGetN(a);
    if (mxGetClassID(a) == mxDOUBLE_CLASS) {
        for (std::size_t i = 0; i < count; ++i) {
            const double x = mxGetPr(a)[i], y = mxGetPr(b)[i];
            // NaN is unequal to itself, so a pair of NaNs is accepted explicitly. Comparing values
            // rather than bytes also lets 0.0 match -0.0 and ignores NaN payloads.
            if (!(x == y || (std::isnan(x) && std::isnan(y)))) return "element " + std::to_string(i) + " differs";
        }
        return "";
    }
    const std::size_t bytes = count * embedded_host::element_size(mxGetClassID(a));
    return std::memcmp(mxGetData(a), mxGetData(b), bytes) == 0 ? "" : "elements differ";
}

// Reads one element whatever its class and drops any fraction, so 12.75 gives 12; a class the
// visitor does not handle gives 0.
int32_t element_as_int(const mxArray* a, std::size_t i)
{
    return embedded_host::visit_label_class(
        mxGetClassID(a),
        [&](auto type) {
            using T = typename decltype(type)::type;
            return static_cast<int32_t>(static_cast<const T*>(mxGetData(a))[i]);
        },
        [] { return 0; });
}

// Needs the case, embedded and octave files for each index below count. A missing one throws and
// ends the run through main, without a summary. One or more differing cases make the result 1.
int compare(const std::string& dir, int count)
{
    int passed = 0, failed = 0, repaired = 0, fragment_cases = 0, refused = 0;
    for (int k = 0; k < count; ++k) {
        const differential::test_case tc = differential::read_case(file(dir, "case", k));
        const differential::results ours = differential::read_results(file(dir, "embedded", k));
        const differential::results theirs = differential::read_results(file(dir, "octave", k));
        // Stays empty as long as the hosts agree, which is what counts as a pass below.
        std::string why;
        if (ours.failed || theirs.failed) {
            // Octave shows "NAME: MESSAGE" with one trailing newline dropped.
            std::string expected = std::string(function_names[tc.function]) + ": " + ours.message;
            // The test for an empty message protects back(). A message "bad\n" from
            // fragment_merge_mex is expected as "fragment_merge_mex: bad".
            if (!ours.message.empty() && ours.message.back() == '\n') expected.pop_back();
            // Covers a refusal by one host only as well as two refusals worded differently.
            if (ours.failed != theirs.failed || theirs.message != expected) why = "outcomes differ";
        } else if (ours.arrays.size() != tc.nlhs || theirs.arrays.size() != tc.nlhs) {
            why = "result counts differ";
        } else {
            for (uint32_t r = 0; r < tc.nlhs && why.empty(); ++r) why = difference(ours.arrays[r].get(), theirs.arrays[r].get());
        }
        // Counts the cases in which the merge changed at least one label, to show that the random
        // images give it work to do. It does not affect pass or fail.
        if (tc.function == 1 && !ours.failed) {
            ++fragment_cases;
            const mxArray* in = tc.args[0].get();
            const auto* out = static_cast<const int32_t*>(mxGetData(ours.arrays[0].get()));
            for (std::size_t i = 0; i < mxGetM(in) * mxGetN(in); ++i) {
                // The input is truncated before the comparison, so losing a fraction is not
                // counted as a repair.
                if (out[i] != element_as_int(in, i)) {
                    ++repaired;
                    break;
                }
            }
        }
        refused += ours.failed ? 1 : 0;
        if (why.empty()) {
            ++passed;
        } else {
            ++failed;
            std::cout << "case " << k << " (" << function_names[tc.function] << ", "
                      << mxGetM(tc.args[0].get()) << "x" << mxGetN(tc.args[0].get()) << "): " << why << "\n";
        }
    }
    std::cout << "fragment_merge_mex repaired something in " << repaired << " of " << fragment_cases << " cases; "
              << refused << " cases refused by both hosts alike\n";
    std::cout << "differential: " << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        // argc includes the program name, so generate with its three operands makes 5.
        if (mode == "generate" && argc == 5) return generate(argv[2], std::stoi(argv[3]), std::stoull(argv[4]));
        if (mode == "compare" && argc == 4) return compare(argv[2], std::stoi(argv[3]));
        std::cerr << "usage: differential generate DIR COUNT SEED | compare DIR COUNT\n";
        return 2;
    } catch (const std::exception& e) {
        // Also reached when COUNT or SEED is not a number, since std::stoi and std::stoull throw;
        // the exit status is then 1, against 2 for a wrong command line.
        std::cerr << "differential: " << e.what() << "\n";
        return 1;
    }
}
