// Writes the benchmark inputs to DIR as .mat files (one array each, the
// variable named after the file's last word) and DIR/cases.json, which
// says what each case holds, for the comparison with other tools.
//
//   write_benchmark_inputs DIR [--small]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "benchmark_inputs.h"
#include "embedded_host.h"
#include "image_files.h"

namespace {

using namespace benchmark_inputs;

// Copies the values byte for byte, so T must have the element size of class_id (int32_t for
// mxINT32_CLASS, one byte for mxLOGICAL_CLASS) and values must hold exactly M * N elements. Both
// sides are column-major, so nothing is transposed.
template <class T>
void write(const std::string& dir, const std::string& file, const std::string& variable, mxClassID class_id,
           int32_t M, int32_t N, const std::vector<T>& values)
{
    embedded_host::array_ptr a = embedded_host::create_array(class_id, M, N);
    std::memcpy(mxGetData(a.get()), values.data(), values.size() * sizeof(T));
    labelmex::files::write_array(dir + "/" + file, a.get(), variable);
}

// The JSON array of cases, opened by the constructor and closed by the destructor. When an
// exception leaves main's try block, unwinding still writes the closing bracket, after the cases
// added so far.
struct manifest {
    std::ofstream out;
    bool first = true;
    explicit manifest(const std::string& path) : out(path) { out << "[\n"; }
    void add(const std::string& entry)
    {
        // The separator goes before each entry but the first, so no comma trails the last one.
        out << (first ? "  " : ",\n  ") << "{" << entry << "}";
        first = false;
    }
    ~manifest() { out << "\n]\n"; }
};

// Gives one JSON member: field("M", 128) yields "M": 128. The int32_t counts widen to long long
// here.
std::string field(const char* key, long long value) { return "\"" + std::string(key) + "\": " + std::to_string(value); }
// The value goes between the quotes as it is, so it must contain no quote or backslash.
std::string field(const char* key, const std::string& value) { return "\"" + std::string(key) + "\": \"" + value + "\""; }

// Text in extra is appended straight after the last member, so it must bring its own leading
// comma.
void write_flood(const std::string& dir, manifest& m, const std::string& name, const char* kind, const flood_image& f,
                 const std::string& extra = "")
{
    write(dir, name + "_markers.mat", "markers", mxINT32_CLASS, f.M, f.N, f.markers);
    write(dir, name + "_mask.mat", "mask", mxLOGICAL_CLASS, f.M, f.N, f.mask);
    // The entry follows both array files, so a write that throws leaves no entry for its case.
    m.add(field("name", name) + ", " + field("kind", kind) + ", " + field("M", f.M) + ", " + field("N", f.N) + ", " +
          field("passes", f.passes) + ", " + field("markers", name + "_markers.mat") + ", " +
          field("mask", name + "_mask.mat") + extra);
    std::printf("%-12s %d x %d, %d passes\n", name.c_str(), f.M, f.N, f.passes);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--small") != 0)) {
        std::fprintf(stderr, "usage: %s DIR [--small]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const bool small = argc == 3;
    try {
        // Opening the stream creates no directory, so DIR must exist beforehand.
        manifest m(dir + "/cases.json");
        for (const cell_size& size : cell_sizes(small)) {
            // The side doubles as the seed, as in the plug-in benchmarks, which keeps the images
            // identical in both.
            const cell_image c = cells(size.side, size.labels, static_cast<uint32_t>(size.side));
            write(dir, std::string(size.name) + "_labels.mat", "labels", mxINT32_CLASS, c.M, c.N, c.labels);
            long long foreground = 0;
            // Mask bytes are 0 or 1, so their sum counts the foreground, including pixels the cuts
            // later took from the labels.
            for (unsigned char b : c.mask) foreground += b;
            // Multiplying first keeps the thousandths in integer division: 11700 of 16384 pixels
            // gives 714.
            const long long permille = foreground * 1000 / static_cast<long long>(c.mask.size());
            write_flood(dir, m, size.name, "cells", flood_of(c),
                        ", " + field("labels", std::string(size.name) + "_labels.mat") + ", " +
                            field("label_count", c.label_count) + ", " + field("split_labels", c.split_labels) + ", " +
                            field("pieces", c.pieces) + ", " + field("foreground_permille", permille));
            const double share = 100.0 * static_cast<double>(foreground) / static_cast<double>(c.mask.size());
            std::printf("%-12s %d labels, %d split, %d pieces, %.1f %% foreground\n", size.name, c.label_count,
                        c.split_labels, c.pieces, share);
        }
        const maze_size ms = maze_size_for(small);
        write_flood(dir, m, "maze", "flood", maze(ms.maze_side, ms.room, ms.seed));
        write_flood(dir, m, "long_row", "flood", long_row(long_row_length(small)));
        const int32_t side = all_distinct_side(small);
        write(dir, "all_distinct_labels.mat", "labels", mxINT32_CLASS, side, side, all_distinct(side, side));
        // This case has no markers, mask or passes, so it bypasses write_flood; every pixel is a
        // label, hence side * side of them.
        m.add(field("name", "all_distinct") + ", " + field("kind", "repair") + ", " + field("M", side) + ", " +
              field("N", side) + ", " + field("labels", "all_distinct_labels.mat") + ", " +
              field("label_count", static_cast<long long>(side) * side));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_benchmark_inputs: %s\n", e.what());
        return 1;
    }
    return 0;
}
