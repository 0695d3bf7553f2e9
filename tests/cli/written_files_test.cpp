// What the command writes, and refuses to write: stacks of pages into one
// .mat variable, variable names, appends through links and at the same
// time as other appends, what --skip-existing counts as done, the JSON
// records of odd file names, preview names, and -o in a batch.
#include <matio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_fixture.h"
#include "host_arrays.h"
#include "image_files.h"
#include "mat_container.h"

namespace {

using namespace cli_test;
using cli_test::labelmex;  // the command, not the namespace of its code

bool has(const run_result& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// The variables of a .mat file, sorted; empty when it does not read.
std::vector<std::string> variables_of(const std::string& file)
{
    // When the scan throws, nothing has been pushed yet, so a missing, empty or damaged file gives
    // the same empty list as a container with no variables. Callers that compare against a
    // non-empty list therefore also learn that the file could be read.
    std::vector<std::string> names;
    try {
        for (const auto& v : image_files::scan_mat_container(file).variables) names.push_back(v.name);
    } catch (const image_files::file_error&) {
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The pages go to a staged file first, and commit comes last to put it under its name. Leave
// commit out and the commands run on this stack would find no input.
void write_stack(const std::string& file, const std::vector<const mxArray*>& pages)
{
    image_files::staged_file out(file);
    image_files::write_pages(out, file, pages, "");
    out.commit();
}

// Labels in blocks, with a stray pixel per block: some work for the repair.
array_ptr blocks(int size)
{
    array_ptr a = embedded_host::create_array(mxUINT16_CLASS, size, size);
    auto* v = static_cast<uint16_t*>(mxGetData(a.get()));
    for (int c = 0; c < size; ++c) {
        // With c / 6 at most size / 6, a stride of size / 6 + 1 gives each block a label of its
        // own, and the final + 1 keeps 0, the background, out of use. For size 240 the stride is
        // 41 and the largest label 39 * 41 + 39 + 1 = 1640, well inside uint16.
        for (int r = 0; r < size; ++r) v[c * size + r] = static_cast<uint16_t>((r / 6) * (size / 6 + 1) + c / 6 + 1);
    }
    // An offset of 7 * size is seven columns to the right in the same row, beyond the six-pixel
    // block, so the copied label is a different one. For size 240 the first stray is row 3, column
    // 3: label 1 becomes 2, taken from column 10. The source lies ahead of the loop and is still
    // unchanged when read, and the bound keeps it inside the image.
    for (int i = 3 * size + 3; i + 7 * size < size * size; i += 37) v[i] = v[i + 7 * size];
    return a;
}

// For arguments that reach the command through a shell: spaces, tabs and control bytes stay within
// one word. The text itself must hold no single quote, which would end the quoting early.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

TEST_F(Labelmex, PagesOfDifferentSizesAreRefusedForOneMatVariableAndKeptInATiff)
{
    const array_ptr large = split_labels(mxUINT8_CLASS);  // 5 x 7
    const array_ptr small = test::matrix(mxUINT8_CLASS, {{1, 0, 1}, {0, 2, 2}});
    const std::string stack = path("stack.tif");
    // Both orders are tried because page 1 sets the size the others are held to: a larger second
    // page and a smaller one must be refused alike, with the two sizes changing places in the
    // message.
    for (bool large_first : {true, false}) {
        const mxArray* first = large_first ? large.get() : small.get();
        const mxArray* second = large_first ? small.get() : large.get();
        write_stack(stack, {first, second});
        const std::string sizes = large_first ? "2 x 3 pixels (rows x columns), but page 1 is 5 x 7"
                                              : "5 x 7 pixels (rows x columns), but page 1 is 2 x 3";
        // The stack serves as both markers and image, so the pages agree pair by pair and the only
        // thing left to refuse is the .mat output.
        const std::string flood = "marker-flood --each-page " + stack + " " + stack;
        for (const std::string& arguments :
             {"fragment-merge --each-page " + stack + " -o " + path("out.mat"),
              "fragment-merge --each-page " + stack + " -o " + path("out.mat:fixed"),
              flood + " -o " + path("g.tif") + " --distance " + path("d.mat"), flood + " -o " + path("g.mat")}) {
            const run_result r = labelmex(arguments);
            EXPECT_EQ(r.status, 1) << arguments;
            EXPECT_EQ(r.output, "labelmex: " + stack + " page 2: " + sizes +
                                    "; the pages of one .mat variable must be the same size: write a TIFF (.tif)\n")
                << arguments;
            // The stack alone may remain. That includes the case where the labels go to g.tif,
            // which could hold both sizes: a refusal over the distance file must not leave the
            // labels behind.
            EXPECT_EQ(files(), std::vector<std::string>{"stack.tif"}) << arguments;
        }
        // A TIFF holds each page at its own size.
        ASSERT_EQ(labelmex("fragment-merge --each-page " + stack + " -o " + path("out.tif")).status, 0);
        image_files::read_options all;
        all.each_page = true;
        const std::vector<array_ptr> back = image_files::read_pages(path("out.tif"), all);
        // An assertion rather than an expectation, since back[0] and back[1] are indexed next and
        // must exist.
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(test::elements(back[0].get()), test::elements(repaired_directly(first).get()));
        EXPECT_EQ(test::elements(back[1].get()), test::elements(repaired_directly(second).get()));
        // The second round again expects the stack to be the only file after each refusal, so this
        // output has to go first.
        fs::remove(path("out.tif"));
    }
}

// Calls the writer directly, without the command's own check of page sizes in front. A copy that
// took its length from page 1 would read six elements from a page that has one, or, for int32
// followed by double, take elements of the wrong width. The writer has to throw instead.
TEST(MatWriter, RefusesPagesOfDifferentSizesOrClassesRatherThanReadPastOne)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder, which the last line deletes whole.
    const std::string dir = (fs::temp_directory_path() / ("labelmex-mat-writer-" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    const array_ptr large = test::matrix(mxINT32_CLASS, {{1, 2, 3}, {4, 5, 6}});
    const array_ptr small = test::matrix(mxINT32_CLASS, {{1}});
    const array_ptr wide = test::matrix(mxDOUBLE_CLASS, {{1, 2, 3}, {4, 5, 6}});
    for (const auto& pages : std::vector<std::vector<const mxArray*>>{
             {small.get(), large.get()}, {large.get(), small.get()}, {large.get(), wide.get()}}) {
        // A new staged file for each pair, never committed, and destroyed at the end of the round,
        // before the folder is removed. Only write_pages stands inside the expectation, so a
        // failure to stage is not mistaken for the refusal.
        image_files::staged_file out(dir + "/x.mat");
        EXPECT_THROW(image_files::write_pages(out, dir + "/x.mat", pages, "v"), image_files::file_error);
    }
    fs::remove_all(dir);
}

// Refusals come first and must leave keep.mat as it was, byte for byte; then names at the edge of
// the rule are accepted and added to that same file. The order matters: the count of variables at
// the end relies on the refused runs having added none.
TEST_F(Labelmex, MatVariableNamesMustBeMatlabNamesAndAreCheckedBeforeAnyWork)
{
    image_files::write_array(path("in.tif"), split_labels(mxUINT8_CLASS).get(), "");
    image_files::write_array(path("m.tif"), test::matrix(mxUINT8_CLASS, {{1, 0, 0}}).get(), "");
    image_files::write_array(path("k.png"), test::matrix(mxUINT8_CLASS, {{1, 1, 1}}).get(), "");
    image_files::write_array(path("keep.mat"), split_labels(mxUINT8_CLASS).get(), "keep");
    // The raw bytes, not just the variables, are kept for comparison: a refused run that rewrote
    // the file with equal contents would also show.
    const std::string keep = read_bytes(path("keep.mat"));
    const std::string rule =
        "a .mat variable name is a letter, then letters, digits or underscores, 63 characters at most";
    const std::string merge = "fragment-merge " + path("in.tif") + " -o ";
    const std::string flood = "marker-flood " + path("m.tif") + " " + path("k.png") + " -o ";
    expect_usage_errors({
        // A shell variable left unset: the file would be replaced, its variables lost.
        {merge + path("keep.mat:"), path("keep.mat:") + ": no variable name after the colon; " + rule +
                                        " (or leave out the colon to write a file of one variable)"},
        {merge + quoted(path("keep.mat:a b")), path("keep.mat:a b") + ": \"a b\" is not a variable name; " + rule},
        {merge + path("keep.mat:1abc"), path("keep.mat:1abc") + ": \"1abc\" is not a variable name; " + rule},
        {merge + path("keep.mat:a-b"), "\"a-b\" is not a variable name"},
        {merge + path("keep.mat:_a"), "\"_a\" is not a variable name"},
        {merge + path("keep.mat:") + std::string(64, 'x'), "\"" + std::string(64, 'x') + "\" is not a variable name"},
        {merge + path("new.mat:a.b"), "\"a.b\" is not a variable name"},
        {flood + path("g.tif") + " --distance " + path("keep.mat:"),
         path("keep.mat:") + ": no variable name after the colon"},
        {flood + path("keep.mat:9"), "\"9\" is not a variable name"},
        // An input named with nothing after the colon is the same slip.
        {"fragment-merge " + path("keep.mat:") + " -o " + path("o.tif"),
         path("keep.mat:") + ": no variable name after the colon; name the variable to read, or leave out the colon "
                             "to read the file's only one"},
        {"marker-flood " + path("keep.mat:") + " " + path("k.png") + " -o " + path("o.tif"),
         "no variable name after the colon"},
    });
    EXPECT_EQ(read_bytes(path("keep.mat")), keep);

    // MATLAB's longest name, and names of every kind of character allowed.
    for (const std::string& name : {std::string("z") + std::string(62, '9'), std::string("A_1b"), std::string("x")}) {
        // The first name is one letter and 62 digits, exactly the 63 characters allowed, while the
        // 64 letters above are one too many. Each run adds to the file the runs before it have
        // already extended.
        const run_result r = labelmex(merge + path("keep.mat:") + name);
        ASSERT_EQ(r.status, 0) << name << ": " << r.output;
        EXPECT_TRUE(test::same_array(image_files::read_array(path("keep.mat:") + name).get(),
                                     repaired_directly(split_labels(mxUINT8_CLASS).get()).get()));
    }
    // The original keep and the three names just added: no append may drop what was there before
    // it.
    EXPECT_EQ(variables_of(path("keep.mat")).size(), 4u);
    // An input may name what another tool wrote, whatever the name.
    mat_t* m = Mat_CreateVer(path("other.mat").c_str(), nullptr, MAT_FT_MAT5);
    // One row of three pixels, labels 1 and 2 with background between them, stored as double. The
    // file is made with matio directly because the command itself refuses to write a variable
    // named a-b.
    std::size_t dims[2] = {1, 3};
    double values[3] = {1, 0, 2};
    matvar_t* v = Mat_VarCreate("a-b", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, values, 0);
    ASSERT_EQ(Mat_VarWrite(m, v, MAT_COMPRESSION_NONE), 0);
    Mat_VarFree(v);
    // Closing the file has to come before the command runs, so that the variable is complete on
    // disk when the other process reads it.
    Mat_Close(m);
    const run_result odd = labelmex("fragment-merge " + path("other.mat:a-b") + " -o " + path("o.tif"));
    EXPECT_EQ(odd.status, 0) << odd.output;
}

// An append that renamed a new file over the path it was given would replace the link with a
// regular file and leave the real container without the variable. Hence the links are checked to
// be links still, and the variables are looked up in the target.
TEST_F(Labelmex, AppendingThroughALinkAddsTheVariableToTheLinksTarget)
{
    image_files::write_array(path("in.tif"), split_labels(mxUINT8_CLASS).get(), "");
    fs::create_directories(path("data"));
    image_files::write_array(path("data/real.mat"), split_labels(mxUINT8_CLASS).get(), "keep");
    fs::create_symlink("data/real.mat", path("link.mat"));          // relative to the link's own folder
    fs::create_symlink(path("link.mat"), path("data/chain.mat"));  // a link to the link
    // The first target is one link away from data/real.mat. The second goes through chain.mat to
    // link.mat and from there to the file, so following a single link would not be enough.
    for (const char* target : {"link.mat:fixed", "data/chain.mat:again"}) {
        const run_result r = labelmex("fragment-merge " + path("in.tif") + " -o " + path(target));
        ASSERT_EQ(r.status, 0) << target << ": " << r.output;
    }
    EXPECT_TRUE(fs::is_symlink(path("link.mat")));
    EXPECT_TRUE(fs::is_symlink(path("data/chain.mat")));
    EXPECT_EQ(variables_of(path("data/real.mat")), (std::vector<std::string>{"again", "fixed", "keep"}));
    EXPECT_TRUE(test::same_array(image_files::read_array(path("data/real.mat:fixed")).get(),
                                 repaired_directly(split_labels(mxUINT8_CLASS).get()).get()));
    // Nothing may be left beside the link or beside its target. The listing shows data as one
    // entry, so the folder is counted separately: real.mat and chain.mat make 2, and a leftover
    // staged file would make 3.
    EXPECT_EQ(files(), (std::vector<std::string>{"data", "in.tif", "link.mat"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(path("data")), fs::directory_iterator{}), 2);
}

// Runs `count` appends of v1, v2, ... to `file` at once; their exit
// statuses and outputs.
std::vector<run_result> append_at_once(const std::string& input, const std::string& file, int count,
                                       const fs::path& dir)
{
    std::string script;
    for (int k = 1; k <= count; ++k) {
        const std::string v = "v" + std::to_string(k);
        // Each command runs in a background subshell of its own. A plain wait does not hand back
        // the separate exit statuses, so each subshell writes its status to a file, and the
        // command's output goes to another.
        script += "( " + std::string(LABELMEX_COMMAND) + " fragment-merge " + input + " -o " + file + ":" + v + " > " +
                  (dir / (v + ".out")).string() + " 2>&1; echo $? > " + (dir / (v + ".status")).string() + " ) & ";
    }
    // With no operands, wait returns 0 whatever the background commands returned. This checks only
    // that the shell ran the script; the failures of single appends are in the status files.
    EXPECT_EQ(std::system((script + "wait").c_str()), 0);
    std::vector<run_result> results;
    for (int k = 1; k <= count; ++k) {
        const std::string v = "v" + std::to_string(k);
        const std::string status = read_bytes((dir / (v + ".status")).string());
        // The results are in the order of the names, not of finishing: element k - 1 belongs to
        // variable vk, which the caller relies on. The newline that echo adds ends the number for
        // stoi.
        results.push_back({std::stoi(status), read_bytes((dir / (v + ".out")).string())});
        // These files lie in the test's own folder, where the caller later lists everything; left
        // behind, they would count as files the command forgot.
        fs::remove(dir / (v + ".out"));
        fs::remove(dir / (v + ".status"));
    }
    return results;
}

// Eight processes read, extend and replace one container at once. If two started from the same
// contents and both put their result in place, the later would erase the earlier one's variable.
// On an existing file every append must succeed; on a new one an append may fail, but only openly.
TEST_F(Labelmex, AppendsAtTheSameTimeKeepEveryVariable)
{
    const array_ptr image = blocks(240);
    image_files::write_array(path("in.tif"), image.get(), "");
    const std::vector<double> repaired = test::elements(repaired_directly(image.get()).get());
    const int count = 8;
    image_files::write_array(path("big.mat"), split_labels(mxUINT8_CLASS).get(), "base");
    std::vector<std::string> expected = {"base"};
    for (int k = 1; k <= count; ++k) expected.push_back("v" + std::to_string(k));
    // variables_of sorts as text, so the expected names are sorted the same way. For eight
    // variables this changes nothing, but with ten or more v10 would come before v2.
    std::sort(expected.begin(), expected.end());
    // The first round adds eight new variables; the next two write the same names again, so the
    // expected list stays the same. A lost variable or a duplicate would both make it differ.
    for (int round = 0; round < 3; ++round) {
        const std::vector<run_result> results = append_at_once(path("in.tif"), path("big.mat"), count, dir_);
        for (const run_result& r : results) EXPECT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(variables_of(path("big.mat")), expected) << "round " << round;
    }
    EXPECT_EQ(test::elements(image_files::read_array(path("big.mat:v3")).get()), repaired);

    // A new file: the first to land creates it; every other either adds to
    // it or fails saying why, and nothing that reported success is lost.
    const std::vector<run_result> results = append_at_once(path("in.tif"), path("new.mat"), count, dir_);
    const std::vector<std::string> present = variables_of(path("new.mat"));
    int succeeded = 0;
    for (int k = 1; k <= count; ++k) {
        const run_result& r = results[k - 1];
        const std::string v = "v" + std::to_string(k);
        const bool kept = std::find(present.begin(), present.end(), v) != present.end();
        // Status and contents are compared in both directions: success means the variable is in
        // the file, failure means it is absent and the message says so. A variable kept by a run
        // that reported failure would be as wrong as one lost by a run that reported success.
        if (r.status == 0) {
            ++succeeded;
            EXPECT_TRUE(kept) << v << " reported success and is missing";
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_FALSE(kept);
            EXPECT_EQ(r.output, "labelmex: " + path("new.mat") + ": another program wrote it while " + v +
                                    " was being added; " + v + " was not added (run again to add it)\n");
        }
    }
    EXPECT_GE(succeeded, 1);
    // Once all the processes have ended, no staged or helper file of theirs may remain in the
    // folder.
    EXPECT_EQ(files(), (std::vector<std::string>{"big.mat", "in.tif", "new.mat"}));
}

// Whether the one record in `file` says its input was left out.
bool skipped(const std::string& file) { return read_bytes(file).find("\"skipped\":true") != std::string::npos; }

// Puts whole, shortened or empty files where the outputs belong and reads from the JSON record
// whether the input was skipped. The exit status is 0 either way in the table, so it cannot tell
// skipping from redoing. The last part asks the same of a single variable in a container.
TEST_F(Labelmex, SkipExistingCountsAnOutputOnlyWhenItIsReallyThere)
{
    image_files::write_array(path("in.tif"), split_labels(mxUINT8_CLASS).get(), "");
    const std::string first = "fragment-merge " + path("in.tif") + " -o " + path("good.tif");
    ASSERT_EQ(labelmex(first + " --preview " + path("good.png")).status, 0);
    // A real run provides the finished bytes. The rows below use them whole or cut, so that each
    // damaged file differs from a good one by its missing end alone.
    const std::string good_tif = read_bytes(path("good.tif")), good_png = read_bytes(path("good.png"));
    const std::vector<double> repaired = test::elements(repaired_directly(split_labels(mxUINT8_CLASS).get()).get());
    image_files::write_array(path("res.mat"), split_labels(mxUINT8_CLASS).get(), "other");
    const std::string other_only = read_bytes(path("res.mat"));
    struct row {
        const char* what;
        std::string output;       // -o, and --preview when set
        std::string preview;
        std::string tif, png;     // the bytes in place before the run ("" for none)
        bool done;
    };
    const std::vector<row> rows = {
        {"a finished TIFF and preview", "o.tif", "o.png", good_tif, good_png, true},
        {"a zero-byte TIFF", "o.tif", "", std::string(), "", false},
        {"a TIFF cut in half", "o.tif", "", good_tif.substr(0, good_tif.size() / 2), "", false},
        {"a TIFF cut short by a few bytes", "o.tif", "", good_tif.substr(0, good_tif.size() - 8), "", false},
        {"a preview cut in half", "o.tif", "o.png", good_tif, good_png.substr(0, good_png.size() / 2), false},
        {"a zero-byte .mat file", "o.mat", "", std::string(), "", false},
    };
    for (const row& r : rows) {
        const std::string target = path(r.output);
        write_bytes(target, r.tif);
        if (!r.preview.empty()) write_bytes(path(r.preview), r.png);
        const run_result result = labelmex("fragment-merge " + path("in.tif") + " -o " + target +
                                           (r.preview.empty() ? "" : " --preview " + path(r.preview)) +
                                           " --skip-existing --json " + path("r.json"));
        ASSERT_EQ(result.status, 0) << r.what << ": " << result.output;
        EXPECT_EQ(skipped(path("r.json")), r.done) << r.what << ": " << result.output;
        // The result must be right on both paths: a skipped output still holds the finished bytes
        // put there before, and a damaged one must have been replaced by the full repair.
        EXPECT_EQ(test::elements(image_files::read_array(target).get()), repaired) << r.what;
        // Several rows share the names o.tif and o.png; without the removal a row could find the
        // output of the one before it.
        fs::remove(target);
        if (!r.preview.empty()) fs::remove(path(r.preview));
    }

    // A named variable is done when the file holds it, not when the file exists.
    const std::string named = "fragment-merge " + path("in.tif") + " -o " + path("res.mat:fixed") +
                              " --skip-existing --json " + path("r.json");
    // The same command runs three times. First the file exists without the variable, so the work
    // is done; then the variable is there and the input is skipped; last the file is damaged and
    // the run must fail.
    run_result r = labelmex(named);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(skipped(path("r.json")));
    EXPECT_EQ(variables_of(path("res.mat")), (std::vector<std::string>{"fixed", "other"}));
    r = labelmex(named);
    EXPECT_TRUE(skipped(path("r.json"))) << r.output;
    // These bytes date from before fixed was added, and the last four are cut off. The container
    // may hold variables of other work, so, unlike the damaged TIFF above, it must not be
    // replaced.
    write_bytes(path("res.mat"), other_only.substr(0, other_only.size() - 4));
    r = labelmex(named);
    EXPECT_EQ(r.status, 1) << "a damaged file is neither done nor replaced: " << r.output;
    EXPECT_TRUE(has(r, "cannot be read as a .mat file")) << r.output;
}

std::string hex_of(const std::string& bytes)
{
    std::string h;
    // The bytes are taken as unsigned char. As a signed char, 0xe9 would widen to ffffffe9, and
    // the three-byte buffer would keep only its first two digits, ff.
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        h += two;
    }
    return h;
}

TEST_F(Labelmex, RecordsAreJsonWhateverBytesTheFileNamesHold)
{
    struct row {
        std::string name;  // the input's file name, raw bytes
        std::string text;  // what "input" must read as
        bool hex;          // whether "input_hex" holds the raw bytes
    };
    // In a string literal a \x escape takes in every hex digit that follows it. Each escape here
    // is followed by a character that is not one, such as a dot, a dash or a backslash; a new row
    // must do the same or split the literal.
    const std::vector<row> rows = {
        {"plain.tif", "plain.tif", false},
        {"caf\xc3\xa9.tif", "caf\xc3\xa9.tif", false},
        // Latin-1 and a cut three-byte sequence: one U+FFFD for each.
        {"caf\xe9-\xe2\x82.tif", "caf\xef\xbf\xbd-\xef\xbf\xbd.tif", true},
        {"ctl\x01\x1f\x7f\tb.tif", "ctl\x01\x1f\x7f\tb.tif", false},
    };
    for (const row& r : rows) {
        // The output name carries the same bytes as the input, so that the nested output path goes
        // through the same conversion.
        const std::string input = path(r.name), output = path("out-" + r.name);
        image_files::write_array(input, split_labels(mxUINT8_CLASS).get(), "");
        const run_result result = labelmex("fragment-merge " + quoted(input) + " -o " + quoted(output) + " --json " +
                                           path("r.jsonl") + " -q");
        ASSERT_EQ(result.status, 0) << result.output;
        const std::string line = read_bytes(path("r.jsonl"));
        // One line for one record. As the path is the same in each round, this also requires a run
        // to replace the records of the previous one rather than add to them.
        ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        // The closing newline is left out of the check. Inside a JSON string the bytes 0x01, 0x1f
        // and tab must be escaped, while 0x7f may stand as it is. Unsigned char again matters:
        // bytes from 0x80 on would otherwise compare as negative.
        for (unsigned char c : line.substr(0, line.size() - 1)) EXPECT_GE(c, 0x20) << "a raw control byte: " << line;
        // The ordered variant keeps the keys as they were written; the plain json type would sort
        // them, and the comparison of key order below would mean nothing.
        nlohmann::ordered_json j;
        ASSERT_NO_THROW(j = nlohmann::ordered_json::parse(line)) << line;
        EXPECT_EQ(j["input"], path(r.text));
        EXPECT_EQ(j["outputs"]["labels"], path("out-" + r.text));
        std::vector<std::string> keys;
        for (const auto& item : j.items()) keys.push_back(item.key());
        std::vector<std::string> expected = {"command", "input"};
        // The hex key stands directly after the text it belongs to, and only where replacement
        // characters have lost the original bytes. Names that are valid UTF-8, control characters
        // included, can be recovered from the text alone.
        if (r.hex) expected.push_back("input_hex");
        for (const char* k : {"outputs", "labels", "split_labels", "pieces_merged", "pieces_cleared", "pixels_merged",
                              "pixels_cleared", "pixels_changed", "seconds", "error"}) {
            expected.push_back(k);
        }
        EXPECT_EQ(keys, expected) << line;
        if (r.hex) {
            // The hex covers the whole path as given on the command line, folder included, not
            // just the file name.
            EXPECT_EQ(j["input_hex"], hex_of(input));
            EXPECT_EQ(j["outputs"]["labels_hex"], hex_of(output));
        } else {
            // Just the labels entry: no labels_hex for a name that the text already gives exactly.
            EXPECT_EQ(j["outputs"].size(), 1u) << line;
        }
        EXPECT_TRUE(j["error"].is_null());
    }
}

TEST_F(Labelmex, PreviewsAreRefusedUnlessNamedPng)
{
    image_files::write_array(path("in.tif"), split_labels(mxUINT8_CLASS).get(), "");
    image_files::write_array(path("m.tif"), test::matrix(mxUINT8_CLASS, {{1, 0, 0}}).get(), "");
    image_files::write_array(path("k.png"), test::matrix(mxUINT8_CLASS, {{1, 1, 1}}).get(), "");
    const std::string merge = "fragment-merge " + path("in.tif") + " -o " + path("o.tif") + " --preview ";
    const std::string flood =
        "marker-flood " + path("m.tif") + " " + path("k.png") + " -o " + path("o.tif") + " --preview ";
    std::vector<refusal> refusals;
    // The last extension decides: pv.png.mat:x is a .mat variable despite the .png inside it, and
    // a name with no extension is refused too. One marker-flood line shows that the rule holds for
    // both commands.
    for (const std::string& arguments : {merge + path("pv.tif"), merge + path("r.mat:x"), merge + path("pv.jpg"),
                                         merge + path("pv"), merge + path("pv.png.mat:x"), flood + path("pv.TIFF")}) {
        refusals.push_back({arguments, ": a preview is a PNG picture; name it .png"});
    }
    expect_usage_errors(refusals);
    for (const char* name : {"pv.png", "PV.PNG", "pv.Png"}) {
        ASSERT_EQ(labelmex(merge + path(name)).status, 0) << name;
        // A PNG file starts with the byte 0x89 followed by the letters PNG, so the three
        // characters after the first identify the format whatever the case of the name.
        EXPECT_EQ(read_bytes(path(name)).substr(1, 3), "PNG");
        ASSERT_EQ(labelmex(flood + path(name)).status, 0) << name;
    }
}

TEST_F(Labelmex, AnOutputFileNameInAnyCaseIsRefusedForABatch)
{
    image_files::write_array(path("a.tif"), split_labels(mxUINT8_CLASS).get(), "");
    image_files::write_array(path("b.tif"), split_labels(mxUINT8_CLASS).get(), "");
    struct row {
        const char* output;
        const char* hint;  // the folder offered instead
    };
    // The folder offered is the name up to its extension, in its own case: Out.Tiff gives Out/,
    // and r.mat:x gives r/ with the variable dropped too.
    for (const row& r : {row{"out.tif", "out/"}, row{"OUT.TIF", "OUT/"}, row{"Out.Tiff", "Out/"},
                         row{"OUT.PNG", "OUT/"}, row{"out.Mat", "out/"}, row{"r.mat:x", "r/"}}) {
        const std::string two = "fragment-merge " + path("a.tif") + " " + path("b.tif");
        const run_result result = labelmex(two + " -o " + path(r.output));
        EXPECT_EQ(result.status, usage_error) << r.output;
        EXPECT_EQ(result.output, "labelmex: -o " + path(r.output) +
                                     " names a file, but 2 images make a batch with one output each: give a folder "
                                     "(-o " +
                                     path(r.hint) + "), and --format for their type\n")
            << r.output;
        // A refused batch must not have created the output under either reading of the name, as a
        // file or as a folder.
        EXPECT_EQ(files(), (std::vector<std::string>{"a.tif", "b.tif"})) << r.output;
    }
    // A folder of any name takes the batch.
    fs::create_directories(path("OUT.TIF"));
    // The same -o was refused in the loop above, when nothing of that name existed. Now that it is
    // a folder on disk, that counts for more than the extension, so the folder must not be created
    // before the loop.
    EXPECT_EQ(labelmex("fragment-merge " + path("a.tif") + " " + path("b.tif") + " -o " + path("OUT.TIF")).status, 0);
    EXPECT_TRUE(fs::exists(path("OUT.TIF/b.tif")));
}

TEST_F(Labelmex, APreviewNamedLikeAPictureIsRefusedAsABatchFolder)
{
    // A batch draws its previews into a folder: one named like a picture
    // was made as a folder of that name before.
    image_files::write_array(path("a.tif"), split_labels(mxUINT8_CLASS).get(), "");
    image_files::write_array(path("b.tif"), split_labels(mxUINT8_CLASS).get(), "");
    // The folder for the labels exists beforehand, so that -o is in order and the preview's name
    // alone can cause the refusal.
    fs::create_directories(path("into"));
    struct row {
        const char* inputs;  // a batch of two images, or one image into a folder
        const char* preview;
        const char* hint;
    };
    for (const row& r : {row{"a.tif b.tif", "pv.png", "pv/"}, row{"a.tif b.tif", "PV.PNG", "PV/"},
                         row{"a.tif b.tif", "pv.Tif", "pv/"}, row{"a.tif b.tif", "pv.MAT:x", "pv/"}}) {
        std::string arguments = "fragment-merge";
        for (const char* name : {"a.tif", "b.tif"}) {
            if (std::string(r.inputs).find(name) != std::string::npos) arguments += " " + path(name);
        }
        arguments += " -o " + path("into") + " --preview " + path(r.preview);
        const run_result result = labelmex(arguments);
        EXPECT_EQ(result.status, usage_error) << arguments;
        EXPECT_EQ(result.output, "labelmex: --preview " + path(r.preview) +
                                     " names a file, but a batch draws one preview per image: give a folder "
                                     "(--preview " + path(r.hint) + ")\n")
            << arguments;
        EXPECT_EQ(files(), (std::vector<std::string>{"a.tif", "b.tif", "into"})) << arguments;
        // The labels' folder must still be empty: the refusal has to come before the first image
        // is repaired, not when its preview is due.
        EXPECT_TRUE(fs::is_empty(path("into"))) << arguments;
    }
    // A folder of any name takes the previews.
    ASSERT_EQ(labelmex("fragment-merge " + path("a.tif") + " " + path("b.tif") + " -o " + path("into") +
                       " --preview " + path("pictures"))
                  .status,
              0);
    EXPECT_TRUE(fs::exists(path("pictures/b.png")));
}

TEST_F(Labelmex, MatVariablesAreNamedAfterTheColonInAnyCaseOfTheExtension)
{
    image_files::write_array(path("a.tif"), split_labels(mxUINT8_CLASS).get(), "");
    image_files::write_array(path("b.tif"), split_labels(mxUINT8_CLASS).get(), "");
    // Written: a variable added to a file named in capitals.
    ASSERT_EQ(labelmex("fragment-merge " + path("a.tif") + " -o " + path("R.MAT:first")).status, 0);
    ASSERT_EQ(labelmex("fragment-merge " + path("b.tif") + " -o " + path("R.MAT:second")).status, 0);
    EXPECT_EQ(variables_of(path("R.MAT")), (std::vector<std::string>{"first", "second"}));
    // Both runs went into one container: there is no second file in another case and none with the
    // colon in its name. The capitals come first because the names are sorted by byte value.
    EXPECT_EQ(files(), (std::vector<std::string>{"R.MAT", "a.tif", "b.tif"}));
    // Read: each variable of it, and batch outputs named after file and variable.
    const run_result batch =
        labelmex("fragment-merge " + path("R.MAT:first") + " " + path("R.MAT:second") + " -o " + path("out"));
    ASSERT_EQ(batch.status, 0) << batch.output;
    // The variable's name is part of the output's name. From the file name alone, both inputs
    // would lead to the same output and one result would replace the other.
    EXPECT_TRUE(fs::exists(path("out/R_first.tif")));
    EXPECT_TRUE(fs::exists(path("out/R_second.tif")));
    // A batch into one: refused as a file, not made a folder "R.MAT:x".
    const run_result refused =
        labelmex("fragment-merge " + path("a.tif") + " " + path("b.tif") + " -o " + path("R.MAT:x"));
    EXPECT_EQ(refused.status, usage_error);
    EXPECT_TRUE(has(refused, "-o " + path("R.MAT:x") + " names a file")) << refused.output;
    EXPECT_FALSE(fs::exists(path("R.MAT:x")));
}

TEST(FileLocation, IsParsedOnceWithItsExtensionInAnyCase)
{
    using image_files::format;
    struct row {
        const char* written;
        const char* file;
        const char* variable;
        // Tells "r.Mat:" from "r.mat": the variable is empty in both, but only the first has a
        // colon, which the command refuses as a name left out.
        bool colon;
        std::optional<format> type;
        bool names_folder;  // nothing is at any of these paths
    };
    const std::vector<row> rows = {
        {"a/cells.tif", "a/cells.tif", "", false, format::tiff, false},
        {"a/CELLS.TIFF", "a/CELLS.TIFF", "", false, format::tiff, false},
        {"x.Png", "x.Png", "", false, format::png, false},
        {"r.mat", "r.mat", "", false, format::mat, false},
        {"r.mat:labels", "r.mat", "labels", true, format::mat, false},
        {"R.MAT:Labels", "R.MAT", "Labels", true, format::mat, false},
        {"r.Mat:", "r.Mat", "", true, format::mat, false},
        {"a.mat.d/r.mat:v", "a.mat.d/r.mat", "v", true, format::mat, false},
        {"pv.png.mat:x", "pv.png.mat", "x", true, format::mat, false},
        {"results", "results", "", false, std::nullopt, true},
        {"results.d/", "results.d/", "", false, std::nullopt, true},
        {"a.jpg", "a.jpg", "", false, std::nullopt, true},
    };
    for (const row& r : rows) {
        // The folder /nonexistent is expected not to exist, so names_folder is decided by the
        // spelling alone: a known extension means a file, while results or a.jpg, with no type
        // recognised, is taken for a folder.
        const image_files::file_location where = image_files::parse_location(std::string("/nonexistent/") + r.written);
        EXPECT_EQ(where.written, std::string("/nonexistent/") + r.written);
        EXPECT_EQ(where.file, std::string("/nonexistent/") + r.file) << r.written;
        EXPECT_EQ(where.variable, r.variable) << r.written;
        EXPECT_EQ(where.colon, r.colon) << r.written;
        EXPECT_EQ(where.format, r.type) << r.written;
        EXPECT_EQ(where.names_folder(), r.names_folder) << r.written;
    }
    EXPECT_TRUE(image_files::parse_location("").empty());
    // What is on disk counts: a folder of any name, and no file.
    EXPECT_TRUE(image_files::parse_location("/").names_folder());
    // An existing file without an extension. By its spelling it would pass for a folder, as
    // results does above; what is on disk decides otherwise.
    EXPECT_FALSE(image_files::parse_location("/proc/self/exe").names_folder());
}

}  // namespace
