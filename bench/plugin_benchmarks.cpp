// Both plug-ins through the embedded host's loader on cell-like images, and
// marker propagation against the plain reference of the same rule (a
// division per pixel, every neighbour tested by position).
//
//   build/bench/plugin_benchmarks --benchmark_filter=MarkerFlood
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "embedded_host.h"
#include "reference_kernels.h"
#include "synthetic_regions.h"

namespace {

using embedded_host::array_ptr;

// Blob-shaped regions grown from `count` random seeds.
std::vector<int32_t> regions(int32_t M, int32_t N, int32_t count, uint32_t seed)
{
    std::mt19937_64 rng(seed);
    return reference::grow_regions(rng, M, N, count);
}

struct flood_input {
    int32_t M, N;
    std::vector<int32_t> markers;
    std::vector<unsigned char> mask;
};

// A foreground of blobs over 70 % of the image, one marker per 2,000 pixels.
flood_input flood_image(int32_t side)
{
    flood_input in{side, side, {}, {}};
    const std::vector<int32_t> blobs = regions(side, side, side * side / 400, 1);
    in.mask.resize(blobs.size());
    in.markers.assign(blobs.size(), 0);
    for (std::size_t i = 0; i < blobs.size(); ++i) in.mask[i] = (blobs[i] * 2654435761u) % 100 < 70;
    std::mt19937 rng(2);
    std::uniform_int_distribution<int32_t> pixel(0, side * side - 1);
    for (int32_t k = 1; k <= side * side / 2000; ++k) in.markers[pixel(rng)] = k;
    return in;
}

const embedded_host::plugin& marker_flood()
{
    static const embedded_host::plugin p(MARKER_FLOOD_PLUGIN);
    return p;
}

const embedded_host::plugin& fragment_merge()
{
    static const embedded_host::plugin p(FRAGMENT_MERGE_PLUGIN);
    return p;
}

void BM_MarkerFlood(benchmark::State& state)
{
    const flood_input in = flood_image(static_cast<int32_t>(state.range(0)));
    array_ptr marker = embedded_host::create_array(mxINT32_CLASS, in.M, in.N);
    array_ptr mask = embedded_host::create_array(mxLOGICAL_CLASS, in.M, in.N);
    std::copy(in.markers.begin(), in.markers.end(), static_cast<int32_t*>(mxGetData(marker.get())));
    for (std::size_t i = 0; i < in.mask.size(); ++i) mxGetLogicals(mask.get())[i] = in.mask[i] != 0;
    for (auto _ : state) {
        embedded_host::call_outcome out = marker_flood().call(2, {marker.get(), mask.get()});
        if (out.failed) state.SkipWithError(out.message.c_str());
        benchmark::DoNotOptimize(out.results.data());
    }
    state.SetItemsProcessed(state.iterations() * in.M * in.N);
}
BENCHMARK(BM_MarkerFlood)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_MarkerFloodReference(benchmark::State& state)
{
    const flood_input in = flood_image(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<int32_t> grown = in.markers;
        std::vector<double> distance(grown.size());
        reference::flood(grown, distance, in.mask, in.M, in.N);
        benchmark::DoNotOptimize(grown.data());
    }
    state.SetItemsProcessed(state.iterations() * in.M * in.N);
}
BENCHMARK(BM_MarkerFloodReference)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// A cell-like label image: `labels` regions, 15 % of the labels also given
// to a second region, so that they fall into two pieces.
void BM_FragmentMerge(benchmark::State& state)
{
    const auto side = static_cast<int32_t>(state.range(0));
    const auto labels = static_cast<int32_t>(state.range(1));
    const std::vector<int32_t> region = regions(side, side, labels, 3);
    array_ptr image = embedded_host::create_array(mxUINT16_CLASS, side, side);
    auto* data = static_cast<uint16_t*>(mxGetData(image.get()));
    for (std::size_t i = 0; i < region.size(); ++i) {
        const int32_t r = region[i];
        data[i] = static_cast<uint16_t>(r % 7 == 0 ? (r + 1) % labels + 1 : r + 1);
    }
    for (auto _ : state) {
        embedded_host::call_outcome out = fragment_merge().call(1, {image.get()});
        if (out.failed) state.SkipWithError(out.message.c_str());
        benchmark::DoNotOptimize(out.results.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_FragmentMerge)->Args({256, 300})->Args({1024, 2000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
