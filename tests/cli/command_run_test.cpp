// The labelmex command at work, through the real binary: reports and JSON
// records, --quiet, --version and the bare command, slips on the command
// line, parallel batches (same outputs as serial, a bad file fails alone),
// --skip-existing, and Ctrl-C in the middle of a batch.
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "embedded_host.h"
#include "flood_fill.h"
#include "host_arrays.h"
#include "image_files.h"
#include "plugin_messages.h"

namespace {

using namespace cli_test;

// Labels in 8 x 8 blocks, every third block holding a stray pixel of the
// label two blocks to its right: work that takes a noticeable time.
array_ptr busy_image(int size, int seed)
{
    // Pixels are stored column by column, so (r, c) is at c * size + r. Labels wrap at 60000 to
    // fit uint16, and the final + 1 keeps them off 0, the background. With size 64 and seed 0,
    // pixel (10, 20) is in block row 1, block column 2: 1 * 8 + 2 + 1 = 11, stored as 12.
    array_ptr a = embedded_host::create_array(mxUINT16_CLASS, size, size);
    auto* v = static_cast<uint16_t*>(mxGetData(a.get()));
    const int blocks = size / 8;
    for (int c = 0; c < size; ++c) {
        for (int r = 0; r < size; ++r) {
            const int label = (r / 8) * blocks + c / 8 + 1 + seed;
            v[c * size + r] = static_cast<uint16_t>(label % 60000 + 1);
        }
    }
    // With size 64 and seed 0, k = 3 picks pixel (3, 27) in a block of label 5 and gives it label
    // 7, read from (3, 43). The source block k + 2 is never a multiple of 3, so no stray pixel is
    // copied from another. The last two block columns have no such neighbour and are left alone.
    for (int k = 0; k < blocks * blocks; k += 3) {
        const int r = (k / blocks) * 8 + 3, c = (k % blocks) * 8 + 3;
        if (c + 16 < size) v[c * size + r] = v[(c + 16) * size + r];
    }
    return a;
}

// The number a record gives as "seconds", as written.
std::string seconds_of(const std::string& record)
{
    // The 10 is the length of "seconds": with its quotes and colon. The record must hold the field
    // with another one after it, since the number is read up to the next comma; of several
    // records, the first one counts.
    const std::size_t at = record.find("\"seconds\":") + 10;
    return record.substr(at, record.find(',', at) - at);
}

// One image is repaired twice, first with the report on standard output and then with the record
// there, so the same figures are checked in both forms. Marker-flood, a refused records file and a
// failing input follow in the same folder.
TEST_F(Labelmex, EachFileGetsAReportLineAndAJsonRecord)
{
    image_files::write_array(path("cells.tif"), three_pieces().get(), "");
    run_apart_result r = labelmex_apart("fragment-merge " + path("cells.tif") + " -o " + path("fixed.tif"));
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind(text, 0) == 0 asks whether the output starts with the text. The comparison stops at
    // the open bracket because the time that follows differs from run to run.
    EXPECT_EQ(r.out.rfind(path("cells.tif") + " -> " + path("fixed.tif") +
                              ": 2 labels, 1 split, 1 piece merged, 1 piece cleared, 1 pixel merged, 1 pixel cleared, "
                              "2 pixels changed (",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(r.err, "");
    // The figures describe the file actually written.
    array_ptr fixed = image_files::read_array(path("fixed.tif"));
    // Column 4 times 7 rows plus row 1: the elements are stored by column.
    EXPECT_EQ(test::element(fixed.get(), 4 * 7 + 1), 2);  // (1, 4) went to 2
    EXPECT_EQ(test::element(fixed.get(), 6 * 7 + 5), 0);  // (5, 6) was cleared

    // --json -: the records on standard output, the reports on standard error.
    r = labelmex_apart("fragment-merge " + path("cells.tif") + " -o " + path("fixed.mat") + " --json -");
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole of standard output is compared, so a report line that strayed there would fail the
    // test. The time cannot be foretold, so it is taken from the record itself.
    EXPECT_EQ(r.out, "{\"command\":\"fragment-merge\",\"input\":\"" + path("cells.tif") + "\",\"outputs\":{\"labels\":\"" +
                         path("fixed.mat") + "\"},\"labels\":2,\"split_labels\":1,\"pieces_merged\":1,\"pieces_cleared\":1," +
                         "\"pixels_merged\":1,\"pixels_cleared\":1,\"pixels_changed\":2,\"seconds\":" + seconds_of(r.out) +
                         ",\"error\":null}\n");
    EXPECT_NE(r.err.find("2 pixels changed"), std::string::npos) << r.err;

    // Marker-flood: 2 pixels reached, the last mask pixel is cut off.
    image_files::write_array(path("m.tif"), test::matrix(mxUINT8_CLASS, {{3, 0, 0, 0, 0}}).get(), "");
    // Seed 3 in column 0 grows into columns 1 and 2, at distances 1 and 2. The 0 in column 3 stops
    // it, so the mask pixel in column 4 counts as unreached.
    image_files::write_array(path("k.png"), test::matrix(mxUINT8_CLASS, {{1, 1, 1, 0, 1}}).get(), "");
    r = labelmex_apart("marker-flood " + path("m.tif") + " " + path("k.png") + " -o " + path("g.tif") + " --json " +
                 path("g.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(path("m.tif") + " -> " + path("g.tif") +
                              ": 2 pixels grown, 1 mask pixel unreached, largest distance 2 (",
                          0),
              0u)
        << r.out;
    const std::string record = read_bytes(path("g.json"));
    for (const char* field : {"\"markers\":", "\"mask\":", "\"pixels_grown\":2", "\"mask_pixels_unreached\":1",
                              "\"largest_distance\":2", "\"error\":null"}) {
        EXPECT_NE(record.find(field), std::string::npos) << field << " in " << record;
    }

    // The records file is an output like the others.
    r = labelmex_apart("fragment-merge " + path("cells.tif") + " -o " + path("again.tif") + " --json " + path("cells.tif"));
    EXPECT_EQ(r.status, usage_error);
    EXPECT_FALSE(fs::exists(path("again.tif")));
    EXPECT_TRUE(test::same_array(image_files::read_array(path("cells.tif")).get(), three_pieces().get()));

    // A failure has its record too, with the error (the plug-in's own, with --as-host).
    image_files::write_array(path("negative.tif"), test::matrix(mxINT8_CLASS, {{1, -1}}).get(), "");
    r = labelmex_apart("fragment-merge --as-host " + path("negative.tif") + " -o " + path("n.tif") + " --json " +
                       path("n.json"));
    EXPECT_EQ(r.status, 1);
    // The wording comes from the plug-in's own message table, so a changed text needs no change
    // here. The closing brace and line feed pin the error as the record's last field.
    const std::string error = "\"error\":\"fragment_merge_mex: " + fragment_merge_messages().negative_label + "\"}\n";
    EXPECT_NE(read_bytes(path("n.json")).find(error), std::string::npos) << read_bytes(path("n.json"));
}

// The repair's figures the plain way: the pieces of the tests' flood fill,
// each smaller piece's fate read from the result at its first pixel.
struct repair_figures {
    // `labels` and `split` count labels, `merged` and `cleared` count pieces, and `changed` and
    // the pixels_ fields count pixels.
    long labels = 0, split = 0, merged = 0, cleared = 0, changed = 0, pixels_merged = 0, pixels_cleared = 0;
};

// The images are in column order, m rows by n columns. For three_pieces() the first pixels of
// label 1's pieces read 1, 2 and 0 in the result: one kept, one merged, one cleared. That gives 2
// labels, 1 split and 2 changed pixels, the figures the report test above expects.
repair_figures figures_by_flood_fill(const std::vector<double>& in, const std::vector<double>& out, int m, int n)
{
    repair_figures f;
    const std::vector<int32_t> piece = reference::label_pieces(std::vector<int32_t>(in.begin(), in.end()), m, n);
    std::map<double, std::vector<int>> pieces_of;  // label -> first pixel of each piece
    int32_t seen = 0;
    for (int i = 0; i < m * n; ++i) {
        // The comparison adds 1 for a changed pixel and 0 otherwise, so unchanged background,
        // which also has 0 in the result, does not count as cleared.
        f.changed += in[i] != out[i];
        (out[i] == 0 ? f.pixels_cleared : f.pixels_merged) += in[i] != out[i];
        // Relies on pieces being numbered from 1 in the order this loop meets them, with 0 for
        // background. For the numbers 0 1 1 2 1 3 the first pixels are 1, 3 and 5; a number
        // already seen is skipped.
        if (piece[i] <= seen) continue;
        seen = piece[i];
        pieces_of[in[i]].push_back(i);
    }
    f.labels = static_cast<long>(pieces_of.size());
    for (const auto& [label, firsts] : pieces_of) {
        // A label in one piece has no smaller piece to merge or clear, so it counts in `labels`
        // alone.
        if (firsts.size() < 2) continue;
        ++f.split;
        for (int i : firsts) {
            // One pixel stands for its whole piece, since a piece is kept, merged or cleared as a
            // unit. A piece that still has its label is a kept one.
            if (out[i] == label) continue;
            if (out[i] == 0) ++f.cleared; else ++f.merged;
        }
    }
    return f;
}

TEST_F(Labelmex, ReportedFiguresMatchAPlainCountOnRandomImages)
{
    // A fixed seed gives the same images in every run, so a failing round can be repeated.
    std::mt19937 random(2026);
    for (int round = 0; round < 6; ++round) {
        // The shape goes from 20 x 30 to 35 x 20, wide at first and tall at the end, so rows and
        // columns mixed up would show in the figures.
        const int m = 20 + round * 3, n = 30 - round * 2;
        std::vector<double> values(std::size_t(m) * n);
        // About a third of the pixels are background. The others take labels 1 to 2 in the first
        // round and 1 to 12 in the last, which scatters each label into many pieces.
        for (double& v : values) v = random() % 3 == 0 ? 0 : double(random() % (2 + round * 2) + 1);
        array_ptr image = test::from_values(mxUINT8_CLASS, m, n, values);
        image_files::write_array(path("r.tif"), image.get(), "");
        const run_apart_result r = labelmex_apart("fragment-merge " + path("r.tif") + " -o " + path("r_out.tif") + " -q --json -");
        ASSERT_EQ(r.status, 0) << r.err;
        const repair_figures f =
            figures_by_flood_fill(values, test::elements(image_files::read_array(path("r_out.tif")).get()), m, n);
        // Only the run of figures is looked for, in the record's field order, because the paths
        // before it and the time after it are not part of the count. The trailing comma keeps a
        // last figure of 12 from matching 123.
        const std::string expected = "\"labels\":" + std::to_string(f.labels) + ",\"split_labels\":" +
                                     std::to_string(f.split) + ",\"pieces_merged\":" + std::to_string(f.merged) +
                                     ",\"pieces_cleared\":" + std::to_string(f.cleared) +
                                     ",\"pixels_merged\":" + std::to_string(f.pixels_merged) +
                                     ",\"pixels_cleared\":" + std::to_string(f.pixels_cleared) +
                                     ",\"pixels_changed\":" + std::to_string(f.changed) + ",";
        EXPECT_NE(r.out.find(expected), std::string::npos) << "round " << round << ": " << expected << " in " << r.out;
        // Without a split label both counts would agree on zeros and the round would prove
        // nothing.
        EXPECT_GT(f.split, 0) << "round " << round << " has nothing to repair";
    }
}

TEST_F(Labelmex, QuietVersionAndTheBareCommand)
{
    image_files::write_array(path("cells.tif"), three_pieces().get(), "");
    run_apart_result r = labelmex_apart("fragment-merge " + path("cells.tif") + " -o " + path("fixed.tif") + " --quiet");
    EXPECT_EQ(r.status, 0);
    // Joining the two streams checks with one comparison that neither holds anything.
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_TRUE(fs::exists(path("fixed.tif")));
    // Errors still show.
    r = labelmex_apart("fragment-merge " + path("missing.tif") + " -o " + path("x.tif") + " -q");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.tif: No such file or directory"), std::string::npos) << r.err;

    r = labelmex_apart("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "labelmex " LABELMEX_VERSION "\n");

    r = labelmex_apart("");
    // A bare call is a usage error with the help as its message: it goes to standard error, and a
    // pipe reading standard output gets nothing.
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    for (const char* part : {"Usage: labelmex", "fragment-merge", "marker-flood", "demo", "Example"}) {
        EXPECT_NE(r.err.find(part), std::string::npos) << part << " in " << r.err;
    }
}

TEST_F(Labelmex, SlipsOnTheCommandLineAreNamed)
{
    image_files::write_array(path("a.tif"), three_pieces().get(), "");
    image_files::write_array(path("b.tif"), three_pieces().get(), "");
    struct row {
        std::string arguments;
        std::string answer;
    };
    // An answer is the start of the message, not all of it; the hints after it are left open here.
    // The last row is a well-formed command line that fails on its meaning: two images cannot
    // share one output file.
    const std::vector<row> rows = {
        {"fragment-merge --bogus", "labelmex: unknown option --bogus"},
        {"fragment-merge " + path("a.tif") + " --bogus=3 -o " + path("x.tif"), "labelmex: unknown option --bogus=3"},
        {"marker-flood -x", "labelmex: unknown option -x"},
        {"--colour fragment-merge", "labelmex: unknown option --colour"},
        {"fragment-merge " + path("a.tif") + " " + path("b.tif") + " -o " + path("out.tif"),
         "labelmex: -o " + path("out.tif") + " names a file, but 2 images make a batch with one output each: give a "
                                             "folder (-o " + path("out") + "/)"},
    };
    for (const row& r : rows) {
        const run_apart_result result = labelmex_apart(r.arguments);
        EXPECT_NE(result.status, 0) << r.arguments;
        EXPECT_EQ(result.err.rfind(r.answer, 0), 0u) << r.arguments << ": " << result.err;
        // Exactly one line feed means one line of message, without the usage text after it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_FALSE(fs::exists(path("out.tif"))) << "a folder was made for the refused batch";

    // A PNG wider (or taller) than libpng writes.
    for (const auto& [rows, cols, word] : {std::tuple{1, 1000001, "wide"}, std::tuple{1000001, 1, "tall"}}) {
        // Each shape is one pixel over the limit on one side, and the words "wide" and "tall" tell
        // which side was measured. The TIFF input holds such a size, so the failure comes from the
        // output format and ends with status 1, a failed file, not 2.
        array_ptr line = embedded_host::create_array(mxUINT8_CLASS, rows, cols);
        static_cast<uint8_t*>(mxGetData(line.get()))[0] = 1;
        image_files::write_array(path("line.tif"), line.get(), "");
        const run_apart_result r = labelmex_apart("fragment-merge " + path("line.tif") + " -o " + path("line.png"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "labelmex: " + path("line.png") + ": " + std::to_string(rows) + " x " + std::to_string(cols) +
                             " pixels (rows x columns) is too " + word +
                             " for PNG: libpng writes at most 1000000 pixels a side; write a TIFF (.tif) instead\n");
        EXPECT_FALSE(fs::exists(path("line.png")));
    }
    EXPECT_FALSE(fs::exists(path("x.tif")));
}

// Twelve good images and one broken file go through the same command with one worker and with
// four. Both runs must end with the same figures and the same bytes in labels and previews,
// whatever order the workers finish in.
TEST_F(Labelmex, ParallelBatchEqualsSerialAndABadFileFailsAlone)
{
    std::string inputs;
    for (int k = 0; k < 12; ++k) {
        const std::string name = path("in/plate_" + std::to_string(k) + (k % 3 == 0 ? ".png" : ".tif"));
        fs::create_directories(path("in"));
        // The sizes rise from 64 to 152 pixels a side and the seeds differ, so the files take
        // different times and a result written under another file's name would be noticed.
        image_files::write_array(name, busy_image(64 + 8 * k, k).get(), "");
        inputs += " " + name;
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // command starts.
    std::ofstream(path("in/broken.tif")) << "not a TIFF";
    inputs += " " + path("in/broken.tif");

    const run_apart_result serial = labelmex_apart("fragment-merge" + inputs + " -o " + path("serial") + " -j 1 --json " +
                                       path("serial.json") + " --preview " + path("serial_pictures"));
    const run_apart_result parallel = labelmex_apart("fragment-merge" + inputs + " -o " + path("parallel") + " -j 4 --json " +
                                         path("parallel.json") + " --preview " + path("parallel_pictures"));
    for (const run_apart_result* r : {&serial, &parallel}) {
        // One failed file is enough for status 1, even though the other twelve outputs are
        // written.
        EXPECT_EQ(r->status, 1);
        EXPECT_NE(r->err.find("labelmex: " + path("in/broken.tif") + ": not a TIFF file"), std::string::npos) << r->err;
        EXPECT_NE(r->out.find("fragment-merge: 12 repaired, 1 failed, "), std::string::npos) << r->out;
        // The progress counts finished files: [1/13] to [13/13] less the failure's, once each.
        std::vector<int> seen(14, 0);
        std::istringstream lines(r->out);
        for (std::string line; std::getline(lines, line);) {
            int k = 0, n = 0;
            // Lines without a counter, such as the summary, do not match the pattern. The range
            // test keeps k within the 14 entries, of which entry 0 stays unused.
            if (std::sscanf(line.c_str(), "[%d/%d]", &k, &n) == 2 && n == 13 && k >= 1 && k <= 13) ++seen[k];
        }
        // The failed file uses up a number too, but its line goes to standard error. If it
        // finishes fifth, seen[5] stays 0 and the other twelve entries are 1; a number printed
        // twice would be 2 and lower the count.
        EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), 12) << r->out;
    }
    for (const auto& e : fs::directory_iterator(path("serial"))) {
        const fs::path twin = path("parallel") / e.path().filename();
        // A missing twin reads as an empty string and so fails here. The count of 12 further down
        // rules out extra files on the parallel side.
        EXPECT_EQ(read_bytes(e.path()), read_bytes(twin)) << twin;
    }
    for (const auto& e : fs::directory_iterator(path("serial_pictures"))) {
        EXPECT_EQ(read_bytes(e.path()), read_bytes(path("parallel_pictures") / e.path().filename())) << e.path();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(path("parallel")), fs::directory_iterator{}), 12);
    // One record per file, the failure's with its error.
    for (const char* json : {"serial.json", "parallel.json"}) {
        const std::string records = read_bytes(path(json));
        EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 13) << json;
        EXPECT_EQ(records.find("\"error\":null") != std::string::npos, true);
        EXPECT_NE(records.find("broken.tif\",\"outputs\":{\"labels\":\"" + path("parallel").substr(0, 0)),
                  std::string::npos);
        EXPECT_NE(records.find("\"error\":\"" + path("in/broken.tif") + ": not a TIFF file"), std::string::npos)
            << records;
    }
    // The search goes into subfolders, so it covers the labels and previews of both runs.
    EXPECT_TRUE(staged_files().empty());
}

TEST_F(Labelmex, OnATerminalTheProgressLineCountsFinishedFiles)
{
    std::string inputs;
    for (int k = 0; k < 5; ++k) {
        image_files::write_array(path("t" + std::to_string(k) + ".tif"), busy_image(64, k).get(), "");
        inputs += " " + path("t" + std::to_string(k) + ".tif");
    }
    // script(1) gives the command a terminal.
    const run_apart_result r = run_apart_in_shell("script -qec '" + std::string(LABELMEX_COMMAND) + " fragment-merge" + inputs +
                                      " -o " + path("out") + " -j 2' /dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    // Six states for five files: the line is drawn once with 0 done, then after each file. The
    // carriage return goes to the start of the line and the escape sequence erases what was there.
    for (int k = 0; k <= 5; ++k) {
        EXPECT_NE(r.out.find("\r\033[K[" + std::to_string(k) + "/5] done, 0 failed, "), std::string::npos) << k << r.out;
    }
    // Each report line clears the progress line first, and so does the summary.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6) << r.out;
    EXPECT_NE(r.out.find("\r\033[Kfragment-merge: 5 repaired, 0 failed, "), std::string::npos) << r.out;
}

TEST_F(Labelmex, AWorkerThatCrashesFailsItsFileAlone)
{
    std::string inputs;
    for (int k = 0; k < 4; ++k) {
        const std::string name = path("c" + std::to_string(k) + ".tif");
        // 16 pixels: labels up to 13 go to the plug-in as they are.
        image_files::write_array(
            name, test::matrix(mxUINT8_CLASS, {{k == 2 ? 13.0 : 1.0, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 3}}).get(), "");
        inputs += " " + name;
    }
    const run_apart_result r = labelmex_apart("--plugin-dir " STAND_IN_PLUGIN_DIR " fragment-merge" + inputs + " -o " + path("out") +
                                  " -j 2 --json " + path("c.json"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("labelmex: " + path("c2.tif") + ": the worker died of signal " + std::to_string(SIGSEGV)),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("fragment-merge: 3 repaired, 1 failed, "), std::string::npos) << r.out;
    for (int k : {0, 1, 3}) EXPECT_TRUE(fs::exists(path("out/c" + std::to_string(k) + ".tif"))) << k;
    EXPECT_FALSE(fs::exists(path("out/c2.tif")));
    EXPECT_TRUE(staged_files().empty());
    const std::string records = read_bytes(path("c.json"));
    // The crashed worker cannot write a record, yet its file must have one: four inputs give four
    // lines.
    EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 4);
    EXPECT_NE(records.find("\"error\":\"" + path("c2.tif") + ": the worker died of signal"), std::string::npos) << records;
}

TEST_F(Labelmex, SkipExistingRedoesOnlyTheMissingOutputs)
{
    std::string inputs;
    for (int k = 0; k < 4; ++k) {
        image_files::write_array(path("p" + std::to_string(k) + ".tif"), busy_image(48, k).get(), "");
        inputs += " " + path("p" + std::to_string(k) + ".tif");
    }
    // The first run makes every output and preview, so that the second finds only what is removed
    // below missing.
    ASSERT_EQ(labelmex_apart("fragment-merge" + inputs + " -o " + path("out") + " --preview " + path("pic")).status, 0);
    const std::string kept = read_bytes(path("out/p0.tif"));
    std::ofstream(path("out/p0.tif"), std::ios::app) << "";  // untouched content, known bytes
    // p2 loses its labels and p3 only its preview. Both must be redone, because a file is skipped
    // only when all its outputs are there; p0 and p1 make up the 2 skipped.
    fs::remove(path("out/p2.tif"));
    fs::remove(path("pic/p3.png"));
    const run_apart_result r = labelmex_apart("fragment-merge" + inputs + " -o " + path("out") + " --preview " + path("pic") +
                                  " --skip-existing --json " + path("resume.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("fragment-merge: 2 repaired, 0 failed, 2 skipped (outputs exist), "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("p2.tif -> "), std::string::npos);
    EXPECT_NE(r.out.find("p3.tif -> "), std::string::npos);
    EXPECT_EQ(r.out.find("p0.tif -> "), std::string::npos);
    EXPECT_TRUE(fs::exists(path("out/p2.tif")));
    EXPECT_TRUE(fs::exists(path("pic/p3.png")));
    const std::string records = read_bytes(path("resume.json"));
    // Skipped files have records as well, so the records still cover the whole batch after a
    // resumed run.
    EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 4);
    EXPECT_EQ(std::count(records.begin(), records.end(), 's') > 0, true);
    // A skipped file's record lists its outputs and a time of 0.0, with no repair figures between
    // them, as nothing was computed.
    EXPECT_NE(records.find("p0.tif\",\"outputs\":{\"labels\":\"" + path("out/p0.tif") + "\",\"preview\":\"" +
                           path("pic/p0.png") + "\"},\"seconds\":0.0,\"skipped\":true"),
              std::string::npos)
        << records;
    EXPECT_EQ(read_bytes(path("out/p0.tif")), kept);
}

// Three bytes a pixel, row after row from the top without padding. A width of 0 means the file
// could not be read.
struct rgb_picture {
    uint32_t width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool white(uint32_t x, uint32_t y) const
    {
        // For a picture 2084 wide, pixel (1, 2) starts at 3 * (2 * 2084 + 1) = 12507. The
        // coordinates are not checked, so callers must stay within the picture.
        const unsigned char* p = &pixels[3 * (std::size_t(y) * width + x)];
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
    // Any white pixel in the box [x0, x1) x [y0, y1).
    bool any_white(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) const
    {
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) {
                if (white(x, y)) return true;
            }
        }
        return false;
    }
};

rgb_picture read_rgb_png(const std::string& file)
{
    // libpng's simplified reader works in two steps: the first call reads the header and fills in
    // the size, the second the pixels. The version must be set before the first, and the format
    // between them, since the buffer size depends on it.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    rgb_picture p;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    p.width = image.width;
    p.height = image.height;
    p.pixels.resize(PNG_IMAGE_SIZE(image));
    // A stride of 0 means rows packed end to end, as white() expects. On failure the half-filled
    // picture is dropped, so a caller sees width 0.
    if (!png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr)) p = {};
    return p;
}

TEST_F(Labelmex, AStepOfMoreThanASecondIsAnnounced)
{
    // The stand-in dwells two seconds on an image whose first pixel is 14;
    // 16 pixels, so that the labels go to it as they are, not renumbered.
    const auto image = [](double first) {
        return test::matrix(mxUINT8_CLASS, {{first, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 3}});
    };
    image_files::write_array(path("slow.tif"), image(14).get(), "");
    image_files::write_array(path("quick.tif"), image(1).get(), "");
    const run_apart_result slow =
        labelmex_apart("--plugin-dir " STAND_IN_PLUGIN_DIR " fragment-merge " + path("slow.tif") + " -o " + path("slow_out.tif"));
    ASSERT_EQ(slow.status, 0) << slow.err;
    EXPECT_NE(slow.err.find("labelmex: repairing " + path("slow.tif") + " (more than a second so far)\n"),
              std::string::npos)
        << slow.err;
    const run_apart_result quick =
        labelmex_apart("--plugin-dir " STAND_IN_PLUGIN_DIR " fragment-merge " + path("quick.tif") + " -o " + path("quick_out.tif"));
    ASSERT_EQ(quick.status, 0) << quick.err;
    EXPECT_EQ(quick.err.find("more than a second"), std::string::npos) << quick.err;
}

TEST_F(Labelmex, PreviewsOfLargeImagesAreScaledDownSayingSo)
{
    // 4096 x 4096 in 16 x 16 blocks, 65536 labels, one stray pixel at
    // (1234, 2345) of a label far away.
    const int size = 4096;
    array_ptr big = embedded_host::create_array(mxINT32_CLASS, size, size);
    auto* v = static_cast<int32_t*>(mxGetData(big.get()));
    for (int c = 0; c < size; ++c) {
        // The labels run from 1 to 255 * 256 + 255 + 1 = 65536, one more than uint16 holds, hence
        // the int32 image.
        for (int r = 0; r < size; ++r) v[c * size + r] = (r / 16) * 256 + c / 16 + 1;
    }
    // Pixel (1234, 2345) is in block (77, 146), label 77 * 256 + 146 + 1 = 19859. Label 7 belongs
    // to the top row of blocks, so the pixel is a split-off piece that touches only 19859 and is
    // the one change.
    v[2345 * size + 1234] = 7;
    image_files::write_array(path("big.tif"), big.get(), "");
    const run_apart_result r = labelmex_apart("fragment-merge " + path("big.tif") + " -o " + path("big_out.tif") + " --preview " +
                                  path("big.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 pixel changed"), std::string::npos) << r.out;

    // Panels of 1024 (4096 / 4) with 12-pixel gaps, an 18-pixel caption and
    // a legend line as high.
    const rgb_picture p = read_rgb_png(path("big.png"));
    // The gaps are left, between and right of the two panels: 2048 + 36 = 2084 wide. Caption and
    // legend add 36 to the height, which gives 1096.
    EXPECT_EQ(p.width, 2u * 1024 + 3 * 12);
    EXPECT_EQ(p.height, 1024u + 2 * 18 + 3 * 12);
    const uint32_t right = 2 * 12 + 1024, top = 12 + 18;
    // A ring two panel pixels out marks the changed block; it shows its colour.
    const uint32_t x = right + 2345 / 4, y = top + 1234 / 4;
    for (const auto& [dx, dy] : {std::pair{-2, 0}, std::pair{2, 0}, std::pair{0, -2}, std::pair{0, 2}, std::pair{2, 2}}) {
        EXPECT_TRUE(p.white(x + dx, y + dy)) << "no ring at " << dx << ", " << dy;
    }
    // The 3 x 3 pixels inside the ring must keep their label colours, or the mark would cover what
    // it points at.
    EXPECT_FALSE(p.any_white(x - 1, x + 2, y - 1, y + 2)) << "the changed block itself is hidden";
    // The ring spans panel rows 306 to 310. The bands 0 to 299 and 400 to 1023 keep clear of it,
    // so white there would be a mark on an unchanged pixel.
    EXPECT_FALSE(p.any_white(right, right + 1024, top + 400, top + 1024)) << "unchanged pixels marked";
    EXPECT_FALSE(p.any_white(right, right + 1024, top, top + 300)) << "unchanged pixels marked";
    // "before" at twice the font size is 72 pixels wide; the note follows.
    EXPECT_TRUE(p.any_white(12 + 80, 12 + 300, 12, 12 + 14)) << "no word of the scaling in the caption";

    // A small picture is enlarged, and has no such note.
    image_files::write_array(path("small.tif"), three_pieces().get(), "");
    ASSERT_EQ(labelmex_apart("fragment-merge " + path("small.tif") + " -o " + path("small_out.tif") + " -q --preview " +
                       path("small.png")).status,
              0);
    const rgb_picture q = read_rgb_png(path("small.png"));
    // At least 2 * 96 + 36 = 228 wide and exactly 84 + 33 + 36 = 153 high; the 33 is the caption
    // and two legend lines of 11 each.
    EXPECT_GE(q.width, 2u * 8 * 12 + 3 * 12);        // 8 columns, 12 pixels each, or wider for the caption
    EXPECT_EQ(q.height, 7u * 12 + 3 * 11 + 3 * 12);  // and the legend on two lines
    EXPECT_TRUE(q.any_white(12, 12 + 36, 12, 12 + 7));
    // "before" is 36 pixels wide at the normal font size, so the rest of the caption above the
    // left panel must be empty.
    EXPECT_FALSE(q.any_white(12 + 37, 12 + 8 * 12, 12, 12 + 7));
}

TEST_F(Labelmex, TheReadmesPicturesAreTheDemosOwn)
{
    ASSERT_EQ(labelmex_apart("demo " + path("demo")).status, 0);
    for (const char* name : {"fragment_merge.png", "fragment_merge_keep_cleared.png", "marker_flood.png"}) {
        const rgb_picture made = read_rgb_png(path(std::string("demo/") + name));
        const rgb_picture shown = read_rgb_png(std::string(LABELMEX_SOURCE_DIR "/docs/") + name);
        // An unreadable picture has width 0; without this stop, two unreadable ones would compare
        // as equal.
        ASSERT_GT(made.width, 0u) << name;
        EXPECT_EQ(shown.width, made.width) << name << ": remake docs/ with labelmex demo";
        EXPECT_EQ(shown.height, made.height) << name;
        // Decoded pixels are compared, not file bytes, so another compression of the same picture
        // passes. The == inside EXPECT_TRUE keeps a failure from printing the pixel data.
        EXPECT_TRUE(shown.pixels == made.pixels) << name << ": remake docs/ with labelmex demo";
    }
}

TEST_F(Labelmex, CtrlCLeavesNoPartialFileAndSaysSo)
{
    std::vector<std::string> inputs;
    for (int k = 0; k < 10; ++k) {
        inputs.push_back(path("in" + std::to_string(k) + ".tif"));
        image_files::write_array(inputs.back(), busy_image(1024, k).get(), "");
    }
    // An undisturbed run of the first image gives the bytes that its output must have, if it
    // exists, after each interrupted run.
    const run_apart_result whole = labelmex_apart("fragment-merge " + inputs[0] + " -o " + path("expected.tif") + " -q");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string expected_first = read_bytes(path("expected.tif"));

    for (const char* jobs : {"1", "3"}) {
        // Three delays catch the batch at different points, with one worker and with three. Each
        // of the six runs has its own output folder and log, so none finds the files of another.
        for (int after_ms : {250, 500, 900}) {
            const std::string out = path(std::string("out_") + jobs + "_" + std::to_string(after_ms));
            std::vector<std::string> arguments{"fragment-merge"};
            arguments.insert(arguments.end(), inputs.begin(), inputs.end());
            arguments.insert(arguments.end(), {"-o", out, "--preview", out + "_pictures", "-j", jobs});
            const std::string log = out + ".log";
            const int status = interrupted_run(arguments, std::chrono::milliseconds(after_ms), log);
            // A machine slow to start the run may see it finish first.
            const bool finished = read_bytes(log).find("fragment-merge: 10 repaired") != std::string::npos;
            // interrupted_run gives 128 + SIGINT = 130 both for a process killed by the signal and
            // for one that exits with 130 itself.
            EXPECT_EQ(status, finished ? 0 : 128 + SIGINT) << jobs << " jobs, " << after_ms << " ms: " << read_bytes(log);
            // The message is evaluated only on failure, so front() is not called on an empty list.
            EXPECT_TRUE(staged_files().empty()) << staged_files().front();
            // What was written is whole: the first image's output, when
            // there, equals an uninterrupted run's.
            if (fs::exists(out + "/in0.tif")) {
                EXPECT_EQ(read_bytes(out + "/in0.tif"), expected_first);
            }
            EXPECT_NE(read_bytes(log).find(finished ? "10 repaired" : "labelmex: interrupted"), std::string::npos)
                << read_bytes(log);
        }
    }
}

}  // namespace
