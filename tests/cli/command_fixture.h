// What the tests of the labelmex command share: running the real binary,
// a fresh folder per test, two split-label images and the plug-ins' own
// answers, and raw files for the refusals.
#ifndef LABELMEX_TESTS_CLI_COMMAND_FIXTURE_H
#define LABELMEX_TESTS_CLI_COMMAND_FIXTURE_H

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embedded_host.h"

namespace labelmex::files {}
namespace labelmex::jobs::repair_work {}

namespace cli_test {

using embedded_host::array_ptr;
namespace fs = std::filesystem;
namespace image_files = ::labelmex::files;
namespace repair_work = ::labelmex::jobs::repair_work;

struct run_result {
    int status;
    std::string output;  // stdout and stderr, as a terminal shows them
};

// Runs `labelmex ARGUMENTS` through the shell (so the arguments may hold
// redirections, and `prefix` may set limits: "ulimit -v 2000000; ").
run_result labelmex(const std::string& arguments, const std::string& prefix = "");

struct run_apart_result {
    int status;  // exit status, or -1 when killed
    std::string out;
    std::string err;
};

// A command line the command must refuse, and a text its message holds.
struct refusal {
    std::string arguments;
    std::string message;
};

// A fresh folder for each test, named after it, removed afterwards.
class Labelmex : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Files in the folder, partial ones included.
    std::vector<std::string> files() const;
    // Every file under the folder whose name says it is staged.
    std::vector<std::string> staged_files() const;

    // labelmex with `arguments` (shell words), its standard output and
    // standard error apart.
    run_apart_result labelmex_apart(const std::string& arguments) const;
    // The same for any shell command.
    run_apart_result run_apart_in_shell(const std::string& command) const;

    // Runs each refusal (after `prefix`, as labelmex() does): it must end
    // with `status` (1: a file failed), say its message, and leave the
    // folder as it was.
    void expect_refused(const std::vector<refusal>& refusals, const std::string& prefix = "", int status = 1) const;
    // The same for command lines refused before any work: status 2.
    void expect_usage_errors(const std::vector<refusal>& refusals) const { expect_refused(refusals, "", usage_error); }
    static constexpr int usage_error = 2;

    fs::path dir_;
};

// Starts labelmex with `arguments` in a process group of its own, its
// output going to `log`, and interrupts the group as a terminal's Ctrl-C
// would, `after` into the run; the exit status, 128 + signal when killed.
int interrupted_run(const std::vector<std::string>& arguments, std::chrono::milliseconds after, const std::string& log);

// A label image with a split label: the stray pixel of 1 joins 2 (5 x 7).
array_ptr split_labels(mxClassID class_id);
// Label 1 has three pieces: the block keeps it, the stray pixel above label
// 2 is merged into 2, the lone pixel at the bottom is cleared (uint8, 7 x 8).
array_ptr three_pieces();

// The plug-ins called directly on the embedded host.
array_ptr repaired_directly(const mxArray* image);
std::vector<array_ptr> flooded_directly(const mxArray* markers, const mxArray* mask);

void write_bytes(const std::string& file, const std::string& bytes);
std::string read_bytes(const std::string& file);
// A PNG claiming a size, with an empty image data chunk.
std::string png_header(uint32_t width, uint32_t height, int depth = 8);
// A little-endian TIFF directory claiming a size, one uncompressed strip,
// no data; `bits` and `format` give the sample type.
std::string tiff_header(uint32_t width, uint32_t height, uint16_t bits = 8, uint16_t format = 1);
// The first half of `file`, as `to`.
std::string truncated_copy(const std::string& file, const std::string& to);

}  // namespace cli_test

#endif
