/*
 * Runs the labelmex binary for the tests in three ways: through popen with both streams joined,
 * through system with each stream in its own file, and by fork and exec so that a signal can reach
 * it in mid-run. A test of the fixture works in its own folder under the temporary directory, made
 * in SetUp and removed in TearDown. The refusal check lists that folder before and after a run.
 * The other functions build small label images, call the plug-ins without the command for
 * comparison, and write raw or cut-off files.
 */
#include "command_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "host_arrays.h"

namespace cli_test {

run_result labelmex(const std::string& arguments, const std::string& prefix)
{
    const std::string command = prefix + std::string(LABELMEX_COMMAND) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    // Reading to the end comes first: closing the pipe early could end the command with SIGPIPE
    // and change its status.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

void Labelmex::SetUp()
{
    // The process id keeps test processes that run side by side apart; a reused id may find an old
    // folder, hence the removal first.
    dir_ = fs::temp_directory_path() / ("labelmex-cli-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

void Labelmex::TearDown() { fs::remove_all(dir_); }

std::vector<std::string> Labelmex::files() const
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, and callers compare these lists with ==.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Labelmex::staged_files() const
{
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
        if (e.path().filename().string().find(".partial-") != std::string::npos) found.push_back(e.path());
    }
    return found;
}

void Labelmex::expect_refused(const std::vector<refusal>& refusals, const std::string& prefix, int status) const
{
    for (const refusal& r : refusals) {
        // Listed anew for each refusal, so a file left behind by one does not fail the next.
        const std::vector<std::string> before = files();
        const run_result result = labelmex(r.arguments, prefix);
        EXPECT_EQ(result.status, status) << r.arguments;
        EXPECT_NE(result.output.find(r.message), std::string::npos) << r.arguments << ": " << result.output;
        EXPECT_EQ(files(), before) << r.arguments << ": a refused call leaves the folder as it was";
    }
}

run_apart_result Labelmex::labelmex_apart(const std::string& arguments) const
{
    return run_apart_in_shell(std::string(LABELMEX_COMMAND) + " " + arguments);
}

run_apart_result Labelmex::run_apart_in_shell(const std::string& command) const
{
    // The redirections bind to the last command of `command`. The two files land in the test's
    // folder, show up in files(), and are overwritten by the next call.
    const int status = std::system((command + " > " + path(".out") + " 2> " + path(".err")).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_bytes(path(".out")), read_bytes(path(".err"))};
}

int interrupted_run(const std::vector<std::string>& arguments, std::chrono::milliseconds after, const std::string& log)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        std::freopen(log.c_str(), "w", stdout);
        std::freopen(log.c_str(), "a", stderr);
        std::vector<char*> argv{const_cast<char*>(LABELMEX_COMMAND)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(LABELMEX_COMMAND, argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and buffers copied from the
        // test process.
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever runs first; kill(-pid) below
    // needs it to reach the workers too.
    setpgid(pid, pid);
    std::this_thread::sleep_for(after);
    kill(-pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

array_ptr split_labels(mxClassID class_id)
{
    return test::matrix(class_id, {{0, 0, 0, 0, 0, 0, 0},
                                   {0, 1, 1, 0, 1, 0, 0},
                                   {0, 1, 1, 0, 2, 2, 0},
                                   {0, 0, 0, 0, 2, 2, 0},
                                   {0, 0, 0, 0, 0, 0, 0}});
}

array_ptr three_pieces()
{
    return test::matrix(mxUINT8_CLASS, {{0, 0, 0, 0, 0, 0, 0, 0},
                                        {0, 1, 1, 0, 1, 0, 0, 0},
                                        {0, 1, 1, 0, 2, 2, 0, 0},
                                        {0, 0, 0, 0, 2, 2, 0, 0},
                                        {0, 0, 0, 0, 0, 0, 0, 0},
                                        {0, 0, 0, 0, 0, 0, 1, 0},
                                        {0, 0, 0, 0, 0, 0, 0, 0}});
}

array_ptr repaired_directly(const mxArray* image)
{
    // Static, so the plug-in is loaded at the first call and shared by later ones.
    static const embedded_host::plugin p(FRAGMENT_MERGE_PLUGIN);
    auto outcome = p.call(1, {image});
    EXPECT_FALSE(outcome.failed) << outcome.message;
    return std::move(outcome.results.at(0));
}

std::vector<array_ptr> flooded_directly(const mxArray* markers, const mxArray* mask)
{
    static const embedded_host::plugin p(MARKER_FLOOD_PLUGIN);
    auto outcome = p.call(2, {markers, mask});
    EXPECT_FALSE(outcome.failed) << outcome.message;
    return std::move(outcome.results);
}

void write_bytes(const std::string& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::string read_bytes(const std::string& file)
{
    // A file that cannot be opened reads as an empty string, so a missing file fails a comparison
    // with real content.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string png_header(uint32_t width, uint32_t height, int depth)
{
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const std::string& type_and_data) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()), static_cast<uInt>(type_and_data.size())));
        // The length counts the data without the four type letters, while the checksum covers
        // both: "IDAT" alone gives length 0.
        return be32(static_cast<uint32_t>(type_and_data.size() - 4)) + type_and_data + be32(crc);
    };
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR" + be32(width) + be32(height) + std::string{char(depth), 0, 0, 0, 0}) + chunk("IDAT") +
           chunk("IEND");
}

std::string tiff_header(uint32_t width, uint32_t height, uint16_t bits, uint16_t format)
{
    auto le16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        // A two-byte value (type 3) fills the first half of the four-byte field, and zeros pad the
        // rest.
        return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
    };
    std::string t = "II" + le16(42) + le32(8) + le16(10);
    // Ten entries, as the count above says, in rising tag order. The strip size is multiplied in
    // 64 bits and then cut to the field's 32.
    t += entry(256, 4, width) + entry(257, 4, height) + entry(258, 3, bits) + entry(259, 3, 1) + entry(262, 3, 1) +
         entry(273, 4, 200) + entry(277, 3, 1) + entry(278, 4, height) +
         entry(279, 4, static_cast<uint32_t>(uint64_t(width) * (bits / 8) * height)) + entry(339, 3, format);
    t += le32(0);
    // Header, entries and end mark take 8 + 2 + 120 + 4 = 134 bytes; padding to 200 makes the file
    // end where the strip offset (273) points.
    t.resize(std::max<std::size_t>(t.size(), 200), '\0');
    return t;
}

std::string truncated_copy(const std::string& file, const std::string& to)
{
    const std::string bytes = read_bytes(file);
    write_bytes(to, bytes.substr(0, bytes.size() / 2));
    return to;
}

}  // namespace cli_test
