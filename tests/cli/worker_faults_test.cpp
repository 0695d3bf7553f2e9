// Worker processes and signals: whatever ends a batch, its workers are
// stopped and reaped first; what a dead worker staged is removed, and
// nothing else; a batch fits the descriptors the process may open; and a
// signal never splits the outputs of one input.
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

#include "command_fixture.h"
#include "embedded_host.h"
#include "host_arrays.h"
#include "image_files.h"
#include "worker_pool.h"

namespace {

using namespace cli_test;
namespace worker_pool = labelmex::runs::worker_pool;
using namespace std::chrono_literals;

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
    const array_ptr a = test::matrix(mxUINT8_CLASS, {{first, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 3}});
    image_files::write_array(file, a.get(), "");
}

// Labels in 16 x 16 blocks: megabytes to write, and a preview that takes a
// while to draw.
void write_large(const std::string& file)
{
    const int size = 3000;
    array_ptr a = embedded_host::create_array(mxUINT8_CLASS, size, size);
    auto* v = static_cast<uint8_t*>(mxGetData(a.get()));
    for (int c = 0; c < size; ++c) {
        for (int r = 0; r < size; ++r) v[c * size + r] = static_cast<uint8_t>(((r / 16) * 7 + c / 16) % 250 + 1);
    }
    image_files::write_array(file, a.get(), "");
}

// Runs labelmex in a process group of its own, its output in a log. The
// test process is a subreaper meanwhile: workers orphaned by the command
// become its children, so that it can tell whether any is left.
class Workers : public Labelmex {
protected:
    void SetUp() override
    {
        Labelmex::SetUp();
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
        Labelmex::TearDown();
    }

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
    std::string log() const { return read_bytes(path("log")); }
    std::vector<std::string> names_in(const std::string& folder) const
    {
        std::vector<std::string> names;
        if (!fs::exists(path(folder))) return names;
        for (const auto& e : fs::directory_iterator(path(folder))) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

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

TEST_F(Workers, ARecordsFileThatCannotBeWrittenStopsEveryWorkerFirst)
{
    // The first file is done at once and its record fails; three more dwell.
    std::vector<std::string> arguments{"--plugin-dir", STAND_IN_PLUGIN_DIR, "fragment-merge"};
    for (int k = 0; k < 4; ++k) {
        write_small(path("in" + std::to_string(k) + ".tif"), k == 0 ? 1 : 14);
        arguments.push_back(path("in" + std::to_string(k) + ".tif"));
    }
    arguments.insert(arguments.end(), {"-o", path("out"), "-j", "4", "--json", "/dev/full"});
    start(arguments);
    EXPECT_EQ(wait_for_command(), 1);
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_FALSE(group_left()) << "workers outlived the command";
    EXPECT_NE(log().find("labelmex: cannot write the records: No space left on device\n"), std::string::npos) << log();
    // Past the dwell, nothing more has been written.
    std::this_thread::sleep_until(ended + 2500ms);
    EXPECT_EQ(names_in("out"), std::vector<std::string>{"in0.tif"});
    EXPECT_TRUE(staged_files().empty()) << staged_files().front();
}

TEST_F(Workers, AParentKilledOutrightTakesItsWorkersWithIt)
{
    std::vector<std::string> arguments{"--plugin-dir", STAND_IN_PLUGIN_DIR, "fragment-merge"};
    for (int k = 0; k < 3; ++k) {
        write_small(path("in" + std::to_string(k) + ".tif"), 14);
        arguments.push_back(path("in" + std::to_string(k) + ".tif"));
    }
    arguments.insert(arguments.end(), {"-o", path("out"), "-j", "3"});
    start(arguments);
    ASSERT_TRUE(within(5s, [&] { return workers().size() == 3; })) << log();
    std::this_thread::sleep_for(100ms);  // into the plug-in's dwell
    kill(command_, SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_for_command(), 128 + SIGKILL);
    EXPECT_TRUE(within(1000ms, [&] { return !group_left(); })) << "workers outlived a killed command";
    std::this_thread::sleep_until(killed + 2500ms);
    EXPECT_EQ(names_in("out"), std::vector<std::string>{});
    EXPECT_TRUE(staged_files().empty()) << staged_files().front();
}

TEST_F(Workers, AWorkerKilledWhileWritingLeavesNoStagedFile)
{
    write_large(path("big0.tif"));
    write_large(path("big1.tif"));
    start({"--plugin-dir", STAND_IN_PLUGIN_DIR, "fragment-merge", path("big0.tif"), path("big1.tif"), "-o", path("out"),
           "--preview", path("pictures"), "-j", "2"});
    // The labels are staged while the preview is drawn.
    ASSERT_TRUE(within(10s, [&] { return !staged_files().empty(); })) << log();
    std::this_thread::sleep_for(20ms);
    const std::vector<pid_t> killed = workers();
    for (pid_t p : killed) kill(p, SIGKILL);
    EXPECT_EQ(wait_for_command(), killed.empty() ? 0 : 1) << log();
    EXPECT_NE(log().find("the worker died of signal " + std::to_string(SIGKILL)), std::string::npos) << log();
    EXPECT_TRUE(staged_files().empty()) << staged_files().front();
}

// A worker that dies after staging: what it staged goes, and nothing else
// (not its finished output, not another run's file that took the name).
TEST_F(Workers, OnlyWhatADeadWorkerStagedIsRemoved)
{
    struct row {
        const char* name;
        bool commits;         // renames its output into place first
        bool stranger;        // another file takes the staged name meanwhile
        int signal;           // of its death
    };
    const std::vector<row> rows = {
        {"killed while staging", false, false, SIGKILL},
        {"crashed while staging", false, false, SIGSEGV},
        {"killed after its rename", true, false, SIGKILL},
        {"killed, its staged name taken", false, true, SIGKILL},
    };
    std::vector<worker_pool::result> results(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) fs::create_directories(path(std::to_string(k)));
    worker_pool::run(
        rows.size(), static_cast<int>(rows.size()),
        [&](std::size_t k) {
            image_files::staged_file out(path(std::to_string(k) + "/out.tif"));
            if (rows[k].commits) out.commit();
            if (rows[k].stranger) {
                unlink(out.path().c_str());
                std::ofstream(out.path()) << "another run's";
            }
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            raise(rows[k].signal);
            return worker_pool::result{true, "", "", ""};
        },
        [&](std::size_t k, const worker_pool::result& r) { results[k] = r; });
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const row& r = rows[k];
        EXPECT_FALSE(results[k].ok) << r.name;
        const std::vector<std::string> left = names_in(std::to_string(k));
        if (r.commits) {
            EXPECT_EQ(left, std::vector<std::string>{"out.tif"}) << r.name;
        } else if (r.stranger) {
            ASSERT_EQ(left.size(), 1u) << r.name;
            EXPECT_EQ(read_bytes(path(std::to_string(k) + "/" + left[0])), "another run's") << r.name;
        } else {
            EXPECT_EQ(left, std::vector<std::string>{}) << r.name;
        }
    }
}

// Sets the soft limit of open files while it lives.
class open_files_limit {
public:
    explicit open_files_limit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lower = old_;
        lower.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~open_files_limit() { setrlimit(RLIMIT_NOFILE, &old_); }

private:
    rlimit old_{};
};

rlim_t open_now()
{
    rlim_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) n += e.path().filename().string()[0] != '.';
    return n;
}

TEST_F(Workers, APoolShortOfDescriptorsGoesOnWithFewer)
{
    const std::size_t count = 24;
    std::vector<worker_pool::result> results(count);
    std::vector<int> fewer;
    {
        // Room for about ten workers' pipes.
        const open_files_limit limit(open_now() + 12);
        worker_pool::run(
            count, static_cast<int>(count),
            [](std::size_t k) {
                std::this_thread::sleep_for(100ms);
                return worker_pool::result{true, std::to_string(k), "", ""};
            },
            [&](std::size_t k, const worker_pool::result& r) { results[k] = r; }, {},
            [&](int workers, const std::string& why) {
                fewer.push_back(workers);
                EXPECT_EQ(why, std::strerror(EMFILE));
            });
    }
    for (std::size_t k = 0; k < count; ++k) {
        EXPECT_TRUE(results[k].ok) << k << ": " << results[k].text;
        EXPECT_EQ(results[k].text, std::to_string(k));
    }
    ASSERT_FALSE(fewer.empty());
    EXPECT_GE(fewer.back(), 1);
    EXPECT_LT(fewer.front(), static_cast<int>(count));
}

TEST_F(Workers, JobsAreCappedByTheOpenFilesLimitSayingSoOnce)
{
    std::string inputs;
    for (int k = 0; k < 60; ++k) {
        write_small(path("in" + std::to_string(k) + ".tif"), 1);
        inputs += " " + path("in" + std::to_string(k) + ".tif");
    }
    const std::string command = "ulimit -n 40; exec " + std::string(LABELMEX_COMMAND) + " fragment-merge" + inputs +
                                " -o " + path("out") + " -j 50 -q 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    const std::string said = "labelmex: -j 50 needs more open files than the limit of 40 allows (ulimit -n); running ";
    ASSERT_EQ(output.rfind(said, 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    const int running = std::stoi(output.substr(said.size()));
    EXPECT_GE(running, 1);
    EXPECT_LT(running, 40);
    EXPECT_EQ(names_in("out").size(), 60u);
}

}  // namespace
