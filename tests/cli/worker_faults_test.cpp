// Worker processes and signals: a signal never splits the outputs of one
// input.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "embedded_host.h"
#include "host_arrays.h"
#include "image_files.h"

namespace {

namespace fs = std::filesystem;
using embedded_host::array_ptr;
using namespace std::chrono_literals;

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether `condition` holds within `limit`, asked every millisecond.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// 16 pixels, so that the stand-in plug-in gets the labels as they are: it
// dwells two seconds when the first is 14.
void write_small(const std::string& file, double first)
{
    image_files::write_array(file, test::matrix(mxUINT8_CLASS, {{first, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 3}}).get(),
                             "");
}

// Runs labelmex in a process group of its own, its output in a log. The
// test process is a subreaper meanwhile: workers orphaned by the command
// become its children, so that it can tell whether any is left.
class Workers : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("labelmex-workers-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override
    {
        if (command_ > 0) {
            kill(-command_, SIGKILL);
            while (waitpid(-command_, nullptr, 0) > 0) {
            }
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // `environment`: NAME=VALUE entries added to the command's.
    void start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
    {
        const std::string log = path("log");
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            std::freopen(log.c_str(), "w", stdout);
            std::freopen(log.c_str(), "a", stderr);
            std::vector<char*> argv{const_cast<char*>(LABELMEX_COMMAND)};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            execv(LABELMEX_COMMAND, argv.data());
            _exit(127);
        }
        setpgid(pid, pid);
        command_ = pid;
    }
    // The command's exit status, or 128 + signal.
    int wait_for_command() const
    {
        int status = 0;
        waitpid(command_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Whether any process of the command's group is still there (those that
    // have ended are reaped first).
    bool group_left() const
    {
        while (waitpid(-command_, nullptr, WNOHANG) > 0) {
        }
        return kill(-command_, 0) == 0;
    }
    std::vector<pid_t> workers() const
    {
        std::ifstream children("/proc/" + std::to_string(command_) + "/task/" + std::to_string(command_) + "/children");
        std::vector<pid_t> found;
        for (pid_t p = 0; children >> p;) found.push_back(p);
        return found;
    }
    std::string log() const { return read_file(path("log")); }
    std::vector<std::string> staged_files() const
    {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            if (e.path().filename().string().find(".partial-") != std::string::npos) found.push_back(e.path());
        }
        return found;
    }
    std::vector<std::string> names_in(const std::string& folder) const
    {
        std::vector<std::string> names;
        if (!fs::exists(path(folder))) return names;
        for (const auto& e : fs::directory_iterator(path(folder))) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    pid_t command_ = -1;
};

TEST_F(Workers, ASignalNeverSplitsTheOutputsOfOneInput)
{
    // The preloaded library holds each process for a second after its first
    // rename: the labels have landed, the preview is still staged, and
    // Ctrl-C comes then.
    write_small(path("a.tif"), 1);
    write_small(path("b.tif"), 1);
    struct row {
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> outputs;  // of one input
    };
    const std::vector<row> rows = {
        {{"fragment-merge", path("a.tif"), "-o", path("a_out.tif"), "--preview", path("a_out.png")},
         {{path("a_out.tif"), path("a_out.png")}}},
        {{"fragment-merge", path("a.tif"), path("b.tif"), "-o", path("out"), "--preview", path("pictures"), "-j", "2"},
         {{path("out/a.tif"), path("pictures/a.png")}, {path("out/b.tif"), path("pictures/b.png")}}},
    };
    // AddressSanitizer's runtime, where there is one, need not come first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> environment = {
        "LD_PRELOAD=" PAUSE_AFTER_RENAME, std::string("ASAN_OPTIONS=") + (asan ? asan + std::string(":") : "") +
                                              "verify_asan_link_order=0"};
    for (const row& r : rows) {
        start(r.arguments, environment);
        ASSERT_TRUE(within(10s, [&] {
            return std::any_of(r.outputs.begin(), r.outputs.end(), [](const auto& o) { return fs::exists(o.first); });
        })) << log();
        kill(-command_, SIGINT);
        EXPECT_EQ(wait_for_command(), 128 + SIGINT) << log();
        EXPECT_NE(log().find("files not finished were removed"), std::string::npos) << log();
        for (const auto& [labels, preview] : r.outputs) EXPECT_EQ(fs::exists(labels), fs::exists(preview)) << labels;
        EXPECT_TRUE(staged_files().empty()) << staged_files().front();
        ASSERT_FALSE(group_left());
    }
}

}  // namespace
