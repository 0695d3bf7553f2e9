// Times repeated calls of one plug-in through the embedded host's loader,
// on arrays read from files, for the comparison with other tools. Prints
// the seconds of each call, one per line (only the call is timed), and
// "sum S", the sum of the first call's result.
//
//   time_plugin_calls marker_flood MARKERS MASK RUNS MIN_TIME BUDGET
//   time_plugin_calls fragment_merge LABELS RUNS MIN_TIME BUDGET
//
// Makes RUNS calls, and more (up to ten times as many) while the calls
// made took less than MIN_TIME seconds, but none once they took BUDGET;
// always makes one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "embedded_host.h"
#include "image_files.h"

int main(int argc, char** argv)
{
    const std::string which = argc > 1 ? argv[1] : "";
    const int files = which == "marker_flood" ? 2 : which == "fragment_merge" ? 1 : -1;
    if (files < 0 || argc != 2 + files + 3) {
        std::fprintf(stderr, "usage: %s marker_flood MARKERS MASK RUNS MIN_TIME BUDGET\n"
                             "       %s fragment_merge LABELS RUNS MIN_TIME BUDGET\n", argv[0], argv[0]);
        return 2;
    }
    try {
        std::vector<embedded_host::array_ptr> args;
        args.reserve(static_cast<std::size_t>(files));
        for (int k = 0; k < files; ++k) args.push_back(labelmex::files::read_array(argv[2 + k]));
        std::vector<const mxArray*> in;
        in.reserve(args.size());
        for (const auto& a : args) in.push_back(a.get());
        const long runs = std::strtol(argv[2 + files], nullptr, 10);
        const double min_time = std::strtod(argv[3 + files], nullptr);
        const double budget = std::strtod(argv[4 + files], nullptr);
        const embedded_host::plugin p(files == 2 ? MARKER_FLOOD_PLUGIN : FRAGMENT_MERGE_PLUGIN);
        double spent = 0;
        for (long run = 0; run == 0 || (spent < budget && (run < runs || (spent < min_time && run < 10 * runs)));
             ++run) {
            const auto start = std::chrono::steady_clock::now();
            embedded_host::call_outcome out = p.call(1, in);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (out.failed) {
                std::fprintf(stderr, "%s: %s\n", which.c_str(), out.message.c_str());
                return 1;
            }
            if (run == 0) {
                // The result's sum, for the comparison to check that every host did the same work.
                const auto* labels = static_cast<const int32_t*>(mxGetData(out.results[0].get()));
                long long sum = 0;
                const std::size_t count = mxGetM(out.results[0].get()) * mxGetN(out.results[0].get());
                for (std::size_t i = 0; i < count; ++i) sum += labels[i];
                std::printf("sum %lld\n", sum);
            }
            std::printf("%.9f\n", seconds);
            std::fflush(stdout);
            spent += seconds;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "time_plugin_calls: %s\n", e.what());
        return 1;
    }
    return 0;
}
