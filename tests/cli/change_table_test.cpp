// fragment-merge --changes and --keep-cleared through the real binary, on
// tiled segmentations of nuclei (tests/reference/tiled_segmentation.h):
// the change table checked against the files it describes and against the
// plain reference of the repair, the cleared pieces kept, and records and
// rows in input order whatever -j is.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_fixture.h"
#include "flood_fill.h"
#include "host_arrays.h"
#include "image_files.h"
#include "reference_kernels.h"
#include "tiled_segmentation.h"

namespace {

using namespace cli_test;
using cli_test::labelmex;  // the command, not the namespace of its code
using json = nlohmann::json;

// Runs the command on generated label images, reads back the images, the CSV table and the JSON
// records it wrote, and checks them against one another. Table text goes through read_csv into
// table_row values, and the 1-based row and column of each are turned back into a column-major
// index to look up the pixel before and after. Expected values come from the reference kernels,
// from the input itself or from another run of the command, so a table that only agrees with
// itself does not pass. The last two tests compare tables between runs, under other job counts and
// after an interruption.
const std::string header = "image,page,label,piece_pixels,row,column,fate,new_label,contacts";

// The tiled fixture as a host array of `class_id`, ids times `spread`
// (sparse ids beyond the pixel count, which the command renumbers).
array_ptr tiled(uint32_t seed, int32_t M, int32_t N, int32_t nuclei, int32_t tile, mxClassID class_id = mxUINT16_CLASS,
                int32_t spread = 1)
{
    const reference::tiled_image t = reference::tiled_segmentation(seed, M, N, nuclei, tile);
    std::vector<double> values;
    // The product is taken in double, where an id times the spread cannot overflow as an int32
    // product could. The result still has to fit class_id.
    for (int32_t v : t.labels) values.push_back(double(v) * spread);
    return test::from_values(class_id, M, N, values);
}

// The values of any label array, as int32.
std::vector<int32_t> values_of(const mxArray* a)
{
    const std::vector<double> v = test::elements(a);
    // The conversion drops any fraction, and a value outside int32 or a NaN has no defined result,
    // so this is for whole labels up to 2147483647.
    return std::vector<int32_t>(v.begin(), v.end());
}

// RFC 4180: fields split at commas outside quotes, "" inside quotes a quote.
std::vector<std::vector<std::string>> read_csv(const std::string& file)
{
    // The file is taken whole, not line by line, because a quoted field may itself hold a line
    // feed.
    const std::string text = read_bytes(file);
    // One row with one empty field is open from the start, so rows.back().back() is the field
    // being filled at each step. A comma opens the next field, a line feed the next row: "a,b" and
    // a line feed give {a, b} and then a fresh row of one empty field.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (quoted) {
            // Looking one character ahead tells a doubled quote from a closing one, and the size
            // check lets a closing quote be the last character of the file. The ++k passes over
            // the second quote of the pair, which would otherwise be read as the end of the field.
            if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
                rows.back().back() += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            rows.emplace_back(1);
        } else {
            // A carriage return has no case of its own and stays in the field, so a table with
            // CRLF line ends fails the header check in read_table.
            rows.back().back() += c;
        }
    }
    // After a final line feed the last row is the one just opened, a single empty field, and it is
    // dropped below. An empty file also passes here and gives no rows at all, which read_table
    // reports.
    EXPECT_EQ(rows.back(), std::vector<std::string>(1)) << file << " does not end in a line feed";
    rows.pop_back();
    return rows;
}

// One JSON document per line. json::parse throws on a blank or malformed line, which fails the
// test that called this.
std::vector<json> read_records(const std::string& file)
{
    std::vector<json> records;
    std::istringstream lines(read_bytes(file));
    for (std::string line; std::getline(lines, line);) records.push_back(json::parse(line));
    return records;
}

// The fields stand in the order of the header's columns, because read_table fills them by
// position. Five neighbouring fields share one type, so swapping two of them would still compile
// and mix up the values.
struct table_row {
    std::string image;
    int64_t page, label, pixels, row, column;
    std::string fate;
    int64_t new_label, contacts;
};

// The table, its header checked.
std::vector<table_row> read_table(const std::string& file)
{
    std::vector<table_row> rows;
    const std::vector<std::vector<std::string>> csv = read_csv(file);
    EXPECT_FALSE(csv.empty()) << file;
    // The ASSERT macros need a function that returns void, so the checks here are EXPECTs, each
    // with its own way out before an index that would not exist.
    if (csv.empty()) return rows;
    std::string first;
    // The header's fields are joined again with commas, so names, order and number of columns are
    // compared in one string.
    for (const std::string& f : csv[0]) first += (first.empty() ? "" : ",") + f;
    EXPECT_EQ(first, header);
    for (std::size_t k = 1; k < csv.size(); ++k) {
        const std::vector<std::string>& f = csv[k];
        EXPECT_EQ(f.size(), 9u) << "line " << k + 1;
        // A row of the wrong width is reported and left out; reading f[8] from it would run past
        // its end.
        if (f.size() != 9) continue;
        // std::stoll throws when a field does not start with a number, so a word in a numeric
        // column ends the test as a failure.
        rows.push_back({f[0], std::stoll(f[1]), std::stoll(f[2]), std::stoll(f[3]), std::stoll(f[4]), std::stoll(f[5]),
                        f[6], std::stoll(f[7]), std::stoll(f[8])});
    }
    return rows;
}

// The reference repair runs on each input, and its decisions are matched one to one with the
// table's rows and the record's changes. A missing, extra or misplaced row therefore fails even if
// every row is right by itself.
TEST_F(Labelmex, TheChangeTableDescribesTheFilesAndTheRepairsDecisions)
{
    std::vector<std::pair<std::string, array_ptr>> inputs;
    // Neither of these images is square, so rows and columns given the wrong way round would lead
    // to other pixels.
    inputs.emplace_back(path("tile_a.tif"), tiled(11, 256, 320, 200, 64));
    inputs.emplace_back(path("tile_b.png"), tiled(12, 300, 200, 150, 50));
    // Ids in the millions on 40 x 500 pixels: handed to the plug-in as
    // ranks; the table gives the ids.
    inputs.emplace_back(path("sparse.tif"), tiled(13, 40, 500, 60, 32, mxINT32_CLASS, 40009));
    std::string names;
    for (const auto& [name, image] : inputs) {
        image_files::write_array(name, image.get(), "");
        names += " " + name;
    }
    const run_result r = labelmex("fragment-merge" + names + " -o " + path("out") + " -j 2 --changes " +
                                  path("changes.csv") + " --json " + path("records.jsonl"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<table_row> table = read_table(path("changes.csv"));
    const std::vector<json> records = read_records(path("records.jsonl"));
    // Fatal, since records[k] is read for every input below.
    ASSERT_EQ(records.size(), inputs.size());

    std::size_t at = 0;  // the table's rows, image by image in input order
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::string& name = inputs[k].first;
        SCOPED_TRACE(name);
        const std::vector<int32_t> before = values_of(inputs[k].second.get());
        const auto M = static_cast<int32_t>(mxGetM(inputs[k].second.get()));
        const auto N = static_cast<int32_t>(mxGetN(inputs[k].second.get()));
        // In a batch the output takes the input's stem and becomes a TIFF whatever the input was:
        // tile_b.png gives out/tile_b.tif.
        const std::string out = path("out/" + fs::path(name).stem().string() + ".tif");
        const std::vector<int32_t> after = values_of(image_files::read_array(out).get());
        std::vector<reference::piece_decision> decisions;
        // The file written must equal the reference's result before the reference's decisions can
        // serve as expected rows; without that, each later mismatch would say little.
        ASSERT_EQ(reference::repair(before, M, N, &decisions), after);
        // The table lists an image's pieces by their first pixel in column-major order, so the
        // decisions are put in that order too. With 256 rows, row 3 of column 2 is index 1 * 256 +
        // 2 = 258.
        std::sort(decisions.begin(), decisions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

        const json& record = records[k];
        EXPECT_EQ(record["input"], name);
        const json& rows = record["changes"];
        ASSERT_EQ(rows.size(), decisions.size());
        int64_t changed = 0, merged = 0, cleared = 0;
        // Counted from the pixels alone, without the table, so that the sums of piece sizes can be
        // held against it after the loop.
        for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
        for (std::size_t d = 0; d < decisions.size(); ++d, ++at) {
            // A table that is too short stops here instead of being read past its end.
            ASSERT_LT(at, table.size());
            const table_row& t = table[at];
            EXPECT_EQ(t.image, name);
            EXPECT_EQ(t.page, 1);
            // The pixel at (row, column), 1-based, holds the label before
            // and new_label after.
            const std::size_t i = std::size_t(t.column - 1) * M + std::size_t(t.row - 1);
            // A column of 0 would wrap round to a huge unsigned index and is stopped here before
            // the image is read.
            ASSERT_LT(i, before.size());
            EXPECT_EQ(before[i], t.label) << "line " << at + 2;
            EXPECT_EQ(after[i], t.new_label) << "line " << at + 2;
            // The repair's own decision, counted the plain way.
            const reference::piece_decision& expected = decisions[d];
            // The row must name the piece's first pixel, not just some pixel inside it.
            EXPECT_EQ(std::size_t(expected.first), i) << "line " << at + 2;
            EXPECT_EQ(t.label, expected.label);
            EXPECT_EQ(t.pixels, expected.pixels);
            EXPECT_EQ(t.new_label, expected.target);
            EXPECT_EQ(t.contacts, expected.contacts);
            // A target of 0 means the piece became background. These are the only two fates to
            // expect in a run without --keep-cleared.
            EXPECT_EQ(t.fate, expected.target == 0 ? "cleared" : "merged");
            (t.fate == "merged" ? merged : cleared) += t.pixels;
            // The record carries the same row.
            const json& j = rows[d];
            // Comparing the dumped text is stricter than comparing the values: 1 and 1.0 are equal
            // as json numbers but print differently. Keys are printed sorted, so their order here
            // does not matter, and an extra field in the record fails.
            EXPECT_EQ(j.dump(), json({{"page", t.page},
                                      {"label", t.label},
                                      {"piece_pixels", t.pixels},
                                      {"row", t.row},
                                      {"column", t.column},
                                      {"fate", t.fate},
                                      {"new_label", t.new_label},
                                      {"contacts", t.contacts}})
                                    .dump());
        }
        // Every changed pixel belongs to exactly one listed piece, so the two sums have to account
        // for all of them.
        EXPECT_EQ(merged + cleared, changed);
        EXPECT_EQ(record["pixels_changed"], changed);
        EXPECT_EQ(record["pixels_merged"], merged);
        EXPECT_EQ(record["pixels_cleared"], cleared);
        // Each image must show both fates, or the checks above would pass without having met one
        // of them.
        EXPECT_GT(merged, 0);
        EXPECT_GT(cleared, 0);
    }
    // No rows may be left over after the last image.
    EXPECT_EQ(at, table.size());
}

// Two runs on one image are compared, one plain and one with --keep-cleared 5. A pixel the plain
// run cleared must carry a new label if its piece has at least 5 pixels; every other pixel must be
// as in the plain run.
TEST_F(Labelmex, KeepClearedKeepsTheClearedPiecesOfItsSizeAndChangesNothingElse)
{
    const array_ptr image = tiled(21, 256, 320, 200, 64);
    image_files::write_array(path("tiles.tif"), image.get(), "");
    ASSERT_EQ(labelmex("fragment-merge " + path("tiles.tif") + " -o " + path("plain.tif") + " -q").status, 0);
    const run_result r = labelmex("fragment-merge " + path("tiles.tif") + " -o " + path("kept.tif") +
                                  " --keep-cleared 5 --changes " + path("kept.csv"));
    ASSERT_EQ(r.status, 0) << r.output;
    // This run goes without -q, since the summary line is part of the check.
    EXPECT_NE(r.output.find(" pieces kept as new, "), std::string::npos) << r.output;

    const std::vector<int32_t> before = values_of(image.get());
    const std::vector<int32_t> plain = values_of(image_files::read_array(path("plain.tif")).get());
    const array_ptr kept_file = image_files::read_array(path("kept.tif"));
    EXPECT_EQ(mxGetClassID(kept_file.get()), mxUINT16_CLASS);
    const std::vector<int32_t> kept = values_of(kept_file.get());
    // The largest label of the input is the border between old and new: kept pieces get labels
    // above it.
    const int32_t largest = *std::max_element(before.begin(), before.end());
    std::vector<int32_t> sizes;
    // pieces[i] is the piece number of pixel i and indexes sizes, so sizes[pieces[i]] is the size
    // of the piece that pixel i lies in.
    const std::vector<int32_t> pieces = reference::label_pieces(before, 256, 320, 4, &sizes);
    std::vector<int32_t> kept_sizes;
    const std::vector<int32_t> kept_pieces = reference::label_pieces(kept, 256, 320, 4, &kept_sizes);
    std::map<int32_t, std::set<int32_t>> pieces_of_new;  // new label -> its pieces in the result
    std::map<int32_t, int32_t> input_piece_of_new;
    int64_t lost_big = 0, kept_pixels = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Background of the input is 0 in both images and must not count as cleared, hence the
        // first condition.
        const bool cleared = before[i] != 0 && plain[i] == 0;
        if (cleared && sizes[pieces[i]] >= 5) {
            // No foreground pixel of a big enough cleared piece is lost, and
            // each new label is one 4-connected piece, a whole input piece.
            lost_big += kept[i] <= largest;
            pieces_of_new[kept[i]].insert(kept_pieces[i]);
            // emplace leaves an entry that is already there, so the first pixel seen with a new
            // label fixes its input piece. If two input pieces were given one label, the second
            // would fail the next comparison.
            input_piece_of_new.emplace(kept[i], pieces[i]);
            EXPECT_EQ(input_piece_of_new[kept[i]], pieces[i]);
            // Equal sizes, together with the single-piece check after the loop, show that the
            // piece was kept whole and did not join a neighbour.
            EXPECT_EQ(kept_sizes[kept_pieces[i]], sizes[pieces[i]]);
            ++kept_pixels;
        } else {
            // This covers merged pieces, untouched cells, background and the cleared specks of
            // fewer than 5 pixels.
            EXPECT_EQ(kept[i], plain[i]) << "pixel " << i << " changed";
        }
    }
    EXPECT_EQ(lost_big, 0);
    ASSERT_FALSE(pieces_of_new.empty());
    for (const auto& [label, held] : pieces_of_new) EXPECT_EQ(held.size(), 1u) << label;
    // The new labels run on from the largest, in the order of the table.
    int32_t next = largest + 1;
    int64_t in_table = 0, small_left = 0;
    for (const table_row& t : read_table(path("kept.csv"))) {
        // 256 is the number of rows of this image, the step from one column to the next.
        const std::size_t i = std::size_t(t.column - 1) * 256 + std::size_t(t.row - 1);
        EXPECT_EQ(kept[i], t.new_label);
        if (t.fate == "kept-as-new") {
            // Counting next up at each kept row demands labels without gaps or repeats, in table
            // order.
            EXPECT_EQ(t.new_label, next++);
            EXPECT_GE(t.pixels, 5);
            in_table += t.pixels;
        } else if (t.fate == "cleared") {
            EXPECT_LT(t.pixels, 5);
            ++small_left;
        }
    }
    // The table's sizes of kept pieces must add up to the pixels found kept in the image.
    EXPECT_EQ(in_table, kept_pixels);
    EXPECT_GT(small_left, 0) << "no speck below the size to test with";
}

// New labels are numbered over the whole file, not page by page, and the class written has to hold
// the highest of them.
TEST_F(Labelmex, KeptLabelsAreAboveEveryLabelOfTheFileAndFitTheClassWritten)
{
    // Two pages, the second with the larger ids: the first page's new
    // labels start above the second's largest, and run on into it.
    const array_ptr small_ids = tiled(31, 128, 128, 60, 32),
                    large_ids = tiled(32, 128, 128, 60, 32, mxUINT16_CLASS, 1000);
    static_cast<uint16_t*>(mxGetData(large_ids.get()))[0] = 65535;  // the largest id uint16 holds
    {
        // The inner block ends the staged file's life before the command opens the stack.
        image_files::staged_file out(path("stack.tif"));
        image_files::write_pages(out, path("stack.tif"), {small_ids.get(), large_ids.get()}, "");
        out.commit();
    }
    // Here --keep-cleared has no size and is followed directly by another option, so the number is
    // optional.
    run_result r = labelmex("fragment-merge " + path("stack.tif") + " --each-page -o " + path("stack_out.tif") +
                            " --keep-cleared --changes " + path("stack.csv"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<int32_t> largest_ids = values_of(large_ids.get());
    const int32_t largest = *std::max_element(largest_ids.begin(), largest_ids.end());
    // With 65535 as the largest id the first new label is 65536. The counter is not reset at page
    // 2, which must go on where page 1 stopped.
    int32_t next = largest + 1;
    std::set<int64_t> pages;
    for (const table_row& t : read_table(path("stack.csv"))) {
        if (t.fate != "kept-as-new") continue;
        EXPECT_EQ(t.new_label, next++);
        pages.insert(t.page);
    }
    // Both pages need a kept piece, or the numbering across the page border would go untested.
    EXPECT_EQ(pages, (std::set<int64_t>{1, 2}));
    // Beyond uint16: the file is int32, as for any label that does not
    // fit; a class named that cannot hold them is refused.
    ASSERT_EQ(largest, 65535);
    const std::vector<array_ptr> out_pages = image_files::read_pages(path("stack_out.tif"), {~0ull, true});
    ASSERT_EQ(out_pages.size(), 2u);
    EXPECT_EQ(mxGetClassID(out_pages[0].get()), mxINT32_CLASS);
    r = labelmex("fragment-merge " + path("stack.tif") + " --each-page -o " + path("narrow.tif") +
                 " --keep-cleared --type uint16");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("does not fit uint16; name a class that holds it"), std::string::npos) << r.output;
    // The refusal must leave no output behind.
    EXPECT_FALSE(fs::exists(path("narrow.tif")));
}

TEST_F(Labelmex, KeepClearedAndChangesRefuseWhatWouldMisleadBeforeAnyWork)
{
    image_files::write_array(path("a.tif"), split_labels(mxUINT8_CLASS).get(), "");
    image_files::write_array(path("b.tif"), split_labels(mxUINT8_CLASS).get(), "");
    // Each pair is a command line and the text its error message must contain.
    expect_usage_errors({
        // A size that is not one: an image's name above all.
        {"fragment-merge --keep-cleared " + path("a.tif") + " -o " + path("out.tif"),
         "MIN_PIXELS is a whole number of 1 or more, not \"" + path("a.tif") + "\""},
        {"fragment-merge " + path("a.tif") + " -o " + path("out.tif") + " --keep-cleared 0",
         "MIN_PIXELS is a whole number of 1 or more, not \"0\""},
        // The table's name swallowed an image: refused, not written over it.
        {"fragment-merge --changes " + path("b.tif") + " " + path("a.tif") + " -o " + path("out.tif"),
         path("b.tif") + ": the change table is a CSV file; name it .csv"},
        {"fragment-merge " + path("a.tif") + " " + path("b.tif") + " -o " + path("out") + " --changes " +
             path("c.csv") + " --json " + path("c.csv"),
         "are one file; give each output its own"},
    });
    // The folder still holds just the two inputs: none of the refused commands left a file in it.
    EXPECT_EQ(files(), (std::vector<std::string>{"a.tif", "b.tif"}));
}

// The same ten files are run with one job and with four, and records, rows and finally the bytes
// of both tables are compared.
TEST_F(Labelmex, RecordsAndRowsComeInInputOrderWhateverJobsFinishFirst)
{
    // A large image first and at the middle, small ones around them: under
    // -j 4 the small ones finish first.
    std::vector<std::string> inputs;
    for (int k = 0; k < 9; ++k) {
        const bool large = k == 0 || k == 4;
        inputs.push_back(path("in/plate_" + std::to_string(k) + ".tif"));
        fs::create_directories(path("in"));
        image_files::write_array(
            inputs.back(),
            (large ? tiled(40 + k, 1536, 1536, 3000, 256) : tiled(40 + k, 48 + 8 * k, 64, 8 + k, 16)).get(), "");
    }
    // A name with a comma and quotes, which the table quotes.
    inputs.push_back(path("in/odd, \"name\".tif"));
    image_files::write_array(inputs.back(), tiled(60, 64, 64, 10, 16).get(), "");
    std::string names;
    // Single quotes keep the odd name, with its comma, space and double quotes, together as one
    // argument.
    for (const std::string& name : inputs) names += " '" + name + "'";
    for (const char* jobs : {"1", "4"}) {
        // The job count goes into every output name, so the second run does not overwrite the
        // table it is compared with below.
        const std::string j = jobs;
        const run_result r = labelmex("fragment-merge" + names + " -o " + path("out" + j) + " -j " + j + " --json " +
                                      path("records" + j + ".jsonl") + " --changes " + path("changes" + j + ".csv"));
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<json> records = read_records(path("records" + j + ".jsonl"));
        ASSERT_EQ(records.size(), inputs.size());
        for (std::size_t k = 0; k < inputs.size(); ++k) EXPECT_EQ(records[k]["input"], inputs[k]) << "-j " << j;
        std::vector<std::string> images;
        for (const table_row& t : read_table(path("changes" + j + ".csv"))) {
            // Only a change of name adds an entry, so an image whose rows are split up by
            // another's would appear twice and fail the comparison.
            if (images.empty() || images.back() != t.image) images.push_back(t.image);
        }
        std::vector<std::string> expected;
        for (const json& record : records) {
            // An image with nothing to repair has a record but no rows in the table, so it is not
            // expected there.
            if (!record["changes"].empty()) expected.push_back(record["input"]);
        }
        EXPECT_EQ(images, expected) << "-j " << j;
        // The large first image and the oddly named last one must both have rows, or the order
        // check would not cover them.
        EXPECT_EQ(expected.front(), inputs[0]);
        EXPECT_EQ(expected.back(), inputs.back());
    }
    EXPECT_EQ(read_bytes(path("changes1.csv")), read_bytes(path("changes4.csv")));
    // As a CSV field the name is wrapped in quotes and its inner quotes are doubled; the page
    // number 1 follows.
    EXPECT_NE(read_bytes(path("changes4.csv")).find("\n\"" + path("in/odd, \"\"name\"\".tif") + "\",1,"),
              std::string::npos);
}

// An uninterrupted run supplies the expected lines; four more runs are then interrupted, and
// whatever they wrote must be a correct part of it.
TEST_F(Labelmex, AnInterruptedBatchKeepsTheRowsOfWhatFinishedInOrder)
{
    std::vector<std::string> inputs;
    for (int k = 0; k < 10; ++k) {
        // One-digit numbers make alphabetical order the same as input order, which the is_sorted
        // check below relies on; an in10 would sort before in2.
        inputs.push_back(path("in" + std::to_string(k) + ".tif"));
        image_files::write_array(inputs.back(), tiled(70 + k, 1024, 1024, 1500, 128).get(), "");
    }
    std::vector<std::string> arguments{"fragment-merge"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const std::string whole = path("whole.csv");
    std::vector<std::string> full = arguments;
    full.insert(full.end(), {"-o", path("whole"), "-q", "--changes", whole});
    std::string line;
    for (const std::string& a : full) line += " '" + a + "'";
    ASSERT_EQ(labelmex(line.substr(1)).status, 0);
    std::map<std::string, std::vector<std::string>> rows_of;  // image -> its lines in the whole table
    {
        std::istringstream lines(read_bytes(whole));
        std::string row;
        // Takes the header off before the lines are grouped by image. Cutting at the first comma
        // works because these names contain none and so are not quoted.
        std::getline(lines, row);
        while (std::getline(lines, row)) rows_of[row.substr(0, row.find(','))].push_back(row);
    }

    for (const char* jobs : {"1", "3"}) {
        for (int after_ms : {300, 700}) {
            const std::string name = std::string("cut_") + jobs + "_" + std::to_string(after_ms);
            std::vector<std::string> cut = arguments;
            cut.insert(cut.end(), {"-o", path(name), "-j", jobs, "--changes", path(name + ".csv")});
            const int status = interrupted_run(cut, std::chrono::milliseconds(after_ms), path(name + ".log"));
            // A fast machine may finish all ten images before the signal arrives. The log then
            // says so and the status must be 0; otherwise it is 128 + SIGINT, which is 130.
            const bool finished = read_bytes(path(name + ".log")).find("10 repaired") != std::string::npos;
            EXPECT_EQ(status, finished ? 0 : 128 + SIGINT) << name << ": " << read_bytes(path(name + ".log"));
            EXPECT_TRUE(staged_files().empty()) << name;
            // The table is in place: its header, then each image that
            // finished with all its rows, in input order.
            std::istringstream lines(read_bytes(path(name + ".csv")));
            std::string row;
            // The header must be there even when no image finished in time.
            ASSERT_TRUE(std::getline(lines, row)) << name;
            EXPECT_EQ(row, header);
            std::vector<std::string> images;
            std::map<std::string, std::vector<std::string>> got;
            while (std::getline(lines, row)) {
                const std::string image = row.substr(0, row.find(','));
                if (images.empty() || images.back() != image) images.push_back(image);
                got[image].push_back(row);
            }
            EXPECT_TRUE(std::is_sorted(images.begin(), images.end())) << name;
            for (const auto& [image, rows] : got) {
                // An image unknown to the whole table gets an empty list from rows_of and fails,
                // as does one with only some of its rows.
                EXPECT_EQ(rows, rows_of[image]) << name << ": " << image;
                // Rows in the table promise a repaired file, so the output of each listed image
                // must exist.
                EXPECT_TRUE(fs::exists(path(name + "/" + fs::path(image).stem().string() + ".tif"))) << image;
            }
        }
    }
}

}  // namespace
