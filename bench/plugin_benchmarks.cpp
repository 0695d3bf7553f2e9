// Both plug-ins through the embedded host's loader (what the labelmex
// command runs), on the benchmark inputs: cell-like images, the maze, the
// long row and the all-distinct image. Beside them the floor, one plain
// read of an int32 image and a byte mask of the same size, and the plain
// reference kernels of the tests on the smallest cells.
//
//   build/bench/plugin_benchmarks [--small] [--benchmark_filter=MarkerFlood/cells]
//
// --small runs every benchmark once on small inputs (what CTest does).
// Counters: items_per_second is pixels per second; per_pixel_pass, for
// propagation, is the time per pixel and pass (every pass examines the
// whole image), to be read against the floor's per_pixel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "benchmark_inputs.h"
#include "embedded_host.h"
#include "reference_kernels.h"

namespace {

using namespace benchmark_inputs;
using embedded_host::array_ptr;

bool small = false;
// A failed call marks its benchmark as errored; the run then exits with 1,
// so that CTest notices.
bool call_failed = false;

void fail(benchmark::State& state, const std::string& message)
{
    state.SkipWithError(message.c_str());
    call_failed = true;
}

// Inputs are made on first use and kept: a benchmark function runs several
// times while the library settles its iteration count.
struct inputs {
    std::map<std::string, cell_image> cells;
    std::map<std::string, flood_image> floods;
    std::map<std::string, std::vector<int32_t>> labels;  // for repair
    std::map<std::string, std::pair<int32_t, int32_t>> shape;
};

inputs& cache()
{
    static inputs in;
    return in;
}

const cell_image& cells_named(const cell_size& size)
{
    auto it = cache().cells.find(size.name);
    if (it == cache().cells.end()) {
        it = cache().cells.emplace(size.name, cells(size.side, size.labels, static_cast<uint32_t>(size.side))).first;
    }
    return it->second;
}

const flood_image& flood_named(const std::string& name, const std::function<flood_image()>& make)
{
    auto it = cache().floods.find(name);
    if (it == cache().floods.end()) it = cache().floods.emplace(name, make()).first;
    return it->second;
}

array_ptr int32_array(const std::vector<int32_t>& values, int32_t M, int32_t N)
{
    array_ptr a = embedded_host::create_array(mxINT32_CLASS, M, N);
    std::copy(values.begin(), values.end(), static_cast<int32_t*>(mxGetData(a.get())));
    return a;
}

array_ptr logical_array(const std::vector<unsigned char>& values, int32_t M, int32_t N)
{
    array_ptr a = embedded_host::create_array(mxLOGICAL_CLASS, M, N);
    bool* data = mxGetLogicals(a.get());
    for (std::size_t i = 0; i < values.size(); ++i) data[i] = values[i] != 0;
    return a;
}

void set_pixel_counters(benchmark::State& state, int32_t M, int32_t N)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(M) * N);
}

// The OR of a block's bytes, 32 at a time into four independent words, so
// that loading, not arithmetic, sets the pace at any optimisation level.
uint64_t or_of_bytes(const void* block, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(block);
    uint64_t a = 0, b = 0, c = 0, d = 0;
    std::size_t k = 0;
    for (; k + 32 <= size; k += 32) {
        uint64_t w[4];
        std::memcpy(w, bytes + k, sizeof w);
        a |= w[0];
        b |= w[1];
        c |= w[2];
        d |= w[3];
    }
    for (; k < size; ++k) a |= bytes[k];
    return a | b | c | d;
}

// The floor: what any kernel over a label image and a mask must at least
// do, read both once.
void floor_read(benchmark::State& state, const std::vector<int32_t>& image, const std::vector<unsigned char>& mask)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(or_of_bytes(image.data(), image.size() * sizeof(int32_t)));
        benchmark::DoNotOptimize(or_of_bytes(mask.data(), mask.size()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(image.size()));
    state.counters["per_pixel"] = benchmark::Counter(static_cast<double>(image.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void flood_call(benchmark::State& state, const flood_image& f, int nlhs)
{
    static const embedded_host::plugin marker_flood(MARKER_FLOOD_PLUGIN);
    array_ptr marker = int32_array(f.markers, f.M, f.N);
    array_ptr mask = logical_array(f.mask, f.M, f.N);
    for (auto _ : state) {
        embedded_host::call_outcome out = marker_flood.call(nlhs, {marker.get(), mask.get()});
        if (out.failed) {
            fail(state, out.message);
            break;
        }
        benchmark::DoNotOptimize(out.results.data());
    }
    set_pixel_counters(state, f.M, f.N);
    state.counters["passes"] = f.passes;
    state.counters["per_pixel_pass"] =
        benchmark::Counter(static_cast<double>(f.M) * f.N * f.passes,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void repair_call(benchmark::State& state, const std::vector<int32_t>& labels, int32_t M, int32_t N, int32_t label_count)
{
    static const embedded_host::plugin fragment_merge(FRAGMENT_MERGE_PLUGIN);
    array_ptr image = int32_array(labels, M, N);
    for (auto _ : state) {
        embedded_host::call_outcome out = fragment_merge.call(1, {image.get()});
        if (out.failed) {
            fail(state, out.message);
            break;
        }
        benchmark::DoNotOptimize(out.results.data());
    }
    set_pixel_counters(state, M, N);
    state.counters["labels_per_second"] =
        benchmark::Counter(label_count, benchmark::Counter::kIsIterationInvariantRate);
}

void reference_flood(benchmark::State& state, const flood_image& f)
{
    for (auto _ : state) {
        std::vector<int32_t> grown = f.markers;
        std::vector<double> distance(grown.size());
        reference::flood(grown, distance, f.mask, f.M, f.N);
        benchmark::DoNotOptimize(grown.data());
    }
    set_pixel_counters(state, f.M, f.N);
}

void reference_repair(benchmark::State& state, const cell_image& c)
{
    for (auto _ : state) {
        std::vector<int32_t> out = reference::repair(c.labels, c.M, c.N);
        benchmark::DoNotOptimize(out.data());
    }
    set_pixel_counters(state, c.M, c.N);
}

template <class F>
void add(const std::string& name, F&& run)
{
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), std::forward<F>(run));
    b->Unit(benchmark::kMillisecond);
    if (small) b->Iterations(1);
}

void register_benchmarks()
{
    const std::vector<cell_size> sizes = cell_sizes(small);
    for (const cell_size& size : sizes) {
        const std::string name = size.name;
        add("Floor/" + name, [size](benchmark::State& s) {
            const cell_image& c = cells_named(size);
            floor_read(s, c.labels, c.mask);
        });
        add("MarkerFlood/" + name, [size](benchmark::State& s) {
            flood_call(s, flood_named(size.name, [&] { return flood_of(cells_named(size)); }), 1);
        });
        add("MarkerFloodWithDistance/" + name, [size](benchmark::State& s) {
            flood_call(s, flood_named(size.name, [&] { return flood_of(cells_named(size)); }), 2);
        });
        add("FragmentMerge/" + name, [size](benchmark::State& s) {
            const cell_image& c = cells_named(size);
            repair_call(s, c.labels, c.M, c.N, c.label_count);
        });
    }
    const maze_size ms = maze_size_for(small);
    auto make_maze = [ms] { return maze(ms.maze_side, ms.room, ms.seed); };
    add("Floor/maze", [make_maze](benchmark::State& s) {
        const flood_image& f = flood_named("maze", make_maze);
        floor_read(s, f.markers, f.mask);
    });
    add("MarkerFlood/maze", [make_maze](benchmark::State& s) { flood_call(s, flood_named("maze", make_maze), 1); });
    const int32_t length = long_row_length(small);
    auto make_row = [length] { return long_row(length); };
    add("MarkerFlood/long_row", [make_row](benchmark::State& s) { flood_call(s, flood_named("long_row", make_row), 1); });
    const int32_t side = all_distinct_side(small);
    add("Floor/all_distinct", [side](benchmark::State& s) {
        floor_read(s, all_distinct(side, side), std::vector<unsigned char>(static_cast<std::size_t>(side) * side, 1));
    });
    add("FragmentMerge/all_distinct", [side](benchmark::State& s) {
        auto it = cache().labels.find("all_distinct");
        if (it == cache().labels.end()) it = cache().labels.emplace("all_distinct", all_distinct(side, side)).first;
        repair_call(s, it->second, side, side, side * side);
    });
    // The plain reference kernels, for the ratio to them (they are far too
    // slow for the larger images).
    const cell_size smallest = sizes.front();
    add("MarkerFloodReference/" + std::string(smallest.name), [smallest](benchmark::State& s) {
        reference_flood(s, flood_named(smallest.name, [&] { return flood_of(cells_named(smallest)); }));
    });
    add("FragmentMergeReference/" + std::string(smallest.name),
        [smallest](benchmark::State& s) { reference_repair(s, cells_named(smallest)); });
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int k = 0; k < argc; ++k) {
        if (std::strcmp(argv[k], "--small") == 0) small = true;
        else args.push_back(argv[k]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return call_failed ? 1 : 0;
}
