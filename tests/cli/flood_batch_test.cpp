// marker-flood batches through the real binary: markers paired with the
// mask of the same name in a folder, outputs equal to one pair at a time
// and to a direct plug-in call whatever -j is, a bad pair failing alone,
// --skip-existing, and every slip of the pairing refused before any work.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_fixture.h"
#include "host_arrays.h"
#include "image_files.h"

namespace cli_test {
namespace {

// Seeded random markers (about one pixel in 80 a label of 1..40) and a mask
// of about two pixels in three, M x N.
struct flood_pair {
    // Both arrays come from one random_pair call and so have the same size. The fixture breaks
    // that on purpose for p4 by taking the mask from a second call with one row more.
    array_ptr markers;
    array_ptr mask;  // 0 or 1, uint8
};

// Each pixel draws its marker and then its mask value from one generator. The short circuits make
// the number of draws vary: a marker takes a second draw for its label, and its mask draw comes
// next. The order of these expressions is therefore part of what a seed gives. Taking remainders
// of the raw mt19937 output, which the C++ standard fixes, gives the same arrays with every
// standard library.
flood_pair random_pair(int m, int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<double> markers(std::size_t(m) * n), mask(markers.size());
    for (std::size_t i = 0; i < markers.size(); ++i) {
        markers[i] = random() % 80 == 0 ? double(random() % 40 + 1) : 0;
        // A pixel with a marker is forced inside the mask, so no marker of a pair starts outside
        // it. Elsewhere a draw divisible by 3 leaves the pixel outside.
        mask[i] = random() % 3 != 0 || markers[i] != 0 ? 1 : 0;
    }
    return {test::from_values(mxUINT16_CLASS, m, n, markers), test::from_values(mxUINT8_CLASS, m, n, mask)};
}

// The mask as a file holds it: 0/255 in a PNG (imread's kind), 0/1 else.
array_ptr mask_as(const mxArray* mask, mxClassID class_id, double inside)
{
    // Scaling by `inside` keeps 0 at 0 and turns 1 into 1 or 255. It expects the 0/1 mask of
    // random_pair: a mask already at 255 would give 65025, which does not fit uint8.
    std::vector<double> v = test::elements(mask);
    for (double& x : v) x *= inside;
    return test::from_values(class_id, static_cast<int32_t>(mxGetM(mask)), static_cast<int32_t>(mxGetN(mask)), v);
}

// Gives the mask the logical class for the direct plug-in call, so one 0/1 mask serves both as a
// file of any type and as the argument of flooded_directly.
array_ptr logical_of(const mxArray* mask)
{
    return test::from_values(mxLOGICAL_CLASS, static_cast<int32_t>(mxGetM(mask)), static_cast<int32_t>(mxGetN(mask)),
                             test::elements(mask));
}

// Reads a --json report, which holds one JSON object per line. A line that is not complete JSON
// makes parse throw and so fails the calling test; an empty report gives an empty vector.
std::vector<nlohmann::json> records_in(const std::string& file)
{
    std::vector<nlohmann::json> records;
    std::istringstream lines(read_bytes(file));
    for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
    return records;
}

// The records less their times and with the outputs' folder `out` named
// OUT, in markers order: what must not depend on -j.
std::vector<nlohmann::json> timeless(std::vector<nlohmann::json> records, const std::string& out)
{
    // The records were taken by value, so erasing and renaming leave the caller's copy alone. A
    // record whose "outputs" is null or absent passes through, since iterating a JSON null does
    // nothing.
    for (nlohmann::json& r : records) {
        r.erase("seconds");
        for (auto& [role, where] : r["outputs"].items()) {
            // The first out.size() characters are replaced without a look at them, so each output
            // must lie under `out`. With `out` ending in /j1, the path .../j1/grown/p0.tif becomes
            // OUT/grown/p0.tif, the same text that the j4 run gives.
            std::string file = where;
            where = file.replace(0, out.size(), "OUT");
        }
    }
    // The sort compares paths as text, which puts p0 to p5 in number order because each has a
    // single digit. Tests that take records[k] for pair k depend on that; a p10 would sort before
    // p2.
    std::sort(records.begin(), records.end(),
              [](const nlohmann::json& a, const nlohmann::json& b) { return a["markers"] < b["markers"]; });
    return records;
}

// The tests share one folder tree and in-memory copies of what was written to it. markers_[k],
// masks_[k] and mask_names_[k] belong to the same pair k, so a new pair must extend all three
// together with the files.
class FloodBatch : public Labelmex {
protected:
    // markers/p0.tif .. p5.tif with masks/ of every readable type, masks
    // named in any case; p4's mask is of another size; the masks' folder
    // also holds a mask no markers image takes and files of no image type.
    void SetUp() override
    {
        // An override replaces the base's SetUp, so the base is called by hand, and first, before
        // path() is used below.
        Labelmex::SetUp();
        fs::create_directories(path("markers"));
        fs::create_directories(path("masks"));
        struct mask_file {
            const char* name;
            mxClassID class_id;
            double inside;
            const char* variable;
        };
        // The row index is the pair number, and `inside` is the value written for a pixel inside
        // the mask. `variable` names the array in the .mat file and is empty for the image types.
        const mask_file masks[] = {{"p0.png", mxUINT8_CLASS, 255, ""},    {"p1.TIF", mxUINT16_CLASS, 1, ""},
                                   {"p2.mat", mxDOUBLE_CLASS, 1, "mask"}, {"p3.tiff", mxUINT8_CLASS, 1, ""},
                                   {"p4.png", mxUINT8_CLASS, 255, ""},    {"p5.Png", mxUINT8_CLASS, 255, ""}};
        for (int k = 0; k < 6; ++k) {
            // Every pair has its own size, from 40 x 55 for p0 to 75 x 40 for p5. A marker image
            // joined to another pair's mask would therefore fail on size instead of passing
            // unnoticed.
            flood_pair p = random_pair(40 + 7 * k, 55 - 3 * k, 100 + k);
            if (k == 4) p.mask = random_pair(41 + 7 * k, 55 - 3 * k, 100 + k).mask;  // one row too many
            // `p` ends with this turn of the loop, so the fixture keeps copies for the direct
            // plug-in calls made later.
            markers_.push_back(test::copy_of(p.markers.get()));
            masks_.push_back(test::copy_of(p.mask.get()));
            image_files::write_array(path("markers/p" + std::to_string(k) + ".tif"), p.markers.get(), "");
            const mask_file& f = masks[k];
            image_files::write_array(path(std::string("masks/") + f.name),
                                     mask_as(p.mask.get(), f.class_id, f.inside).get(), f.variable);
            mask_names_.push_back(f.name);
        }
        // No markers image has the stem "extra", so this is the one mask that the batch must
        // report as left out.
        image_files::write_array(path("masks/extra.png"), random_pair(5, 5, 1).mask.get(), "");
        write_bytes(path("masks/README.txt"), "masks from the thresholding step\n");
        // This file shares the stem p0 with p0.png. If files of other types counted as masks, p0
        // would have two and the whole batch would be refused.
        write_bytes(path("masks/p0.csv"), "area\n12\n");
    }

    // The pattern matches the six marker images of SetUp, and the tests put it into the command
    // line unquoted.
    std::string markers_glob() const { return path("markers") + "/p*.tif"; }

    std::vector<array_ptr> markers_, masks_;
    std::vector<std::string> mask_names_;
};

// Runs the same six pairs with one job and with four, compares the two runs with each other, and
// then checks the -j 4 files against single-pair runs and direct plug-in calls. Since both runs
// are first shown to be equal, checking one of them is enough.
TEST_F(FloodBatch, PairsByNameAndWritesWhatOnePairAtATimeWritesWhateverJobs)
{
    std::vector<run_result> runs;
    // Each run gets its own output folder and report, j1 and j4, so the second cannot overwrite or
    // reuse what the first wrote.
    for (const std::string jobs : {"1", "4"}) {
        const std::string out = path("j" + jobs);
        fs::create_directories(out);
        runs.push_back(labelmex("marker-flood " + markers_glob() + " --masks " + path("masks") + " -o " + out +
                                "/grown --distance " + out + "/steps --preview " + out + "/pictures -j " + jobs +
                                " --json " + out + ".jsonl"));
    }
    for (const run_result& r : runs) {
        // Status 1 stands for a file that failed, here p4 with its oversized mask. The other five
        // pairs must still be grown and counted.
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("marker-flood: 5 grown, 1 failed, "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("labelmex: note: 1 mask in " + path("masks") +
                                " without a markers image, left out: " + path("masks") + "/extra.png\n"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("; give them the same size"), std::string::npos) << r.output;
    }
    for (const char* folder : {"grown", "steps", "pictures"}) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path(std::string("j1/") + folder))) {
            names.push_back(e.path().filename());
            EXPECT_EQ(read_bytes(e.path()), read_bytes(path(std::string("j4/") + folder + "/") + names.back()))
                << folder << "/" << names.back() << " depends on -j";
        }
        // Five files and not six: p4 must leave nothing in any of the three folders.
        EXPECT_EQ(names.size(), 5u) << folder;
        // The loop above walks j1 alone and would not notice a surplus file in j4, so the files of
        // j4 are counted as well.
        EXPECT_EQ(std::distance(fs::directory_iterator(path(std::string("j4/") + folder)), fs::directory_iterator{}),
                  5);
    }
    EXPECT_EQ(timeless(records_in(path("j1.jsonl")), path("j1")), timeless(records_in(path("j4.jsonl")), path("j4")));

    // The records go through timeless again for its sort: with four jobs the test does not rely on
    // the order of the report, yet the loop below takes records[k] as pair k.
    const std::vector<nlohmann::json> records = timeless(records_in(path("j4.jsonl")), path("j4"));
    ASSERT_EQ(records.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        const std::string p = "p" + std::to_string(k);
        const nlohmann::json& r = records[k];
        EXPECT_EQ(r["markers"], path("markers/" + p + ".tif"));
        // The report must give the mask's name as the folder spells it, such as p1.TIF or p5.Png,
        // although the markers image ends in .tif.
        EXPECT_EQ(r["mask"], path("masks") + "/" + mask_names_[k]) << "paired with the wrong mask";
        // The failed pair has an error text and no output, so the comparisons of files below do
        // not apply to it.
        if (k == 4) {
            EXPECT_NE(r["error"].get<std::string>().find("give them the same size"), std::string::npos) << r;
            EXPECT_FALSE(fs::exists(path("j4/grown/p4.tif")));
            continue;
        }
        EXPECT_TRUE(r["error"].is_null()) << r;
        // One pair at a time, the single form, writes the same bytes ...
        const std::string single = path("single_" + p);
        // The single form names both images and takes output files where the batch takes folders.
        // The extensions match what the batch chose: .tif for labels and distances, .png for the
        // preview.
        const run_result one =
            labelmex("marker-flood " + path("markers/" + p + ".tif ") + path("masks/") + mask_names_[k] + " -o " +
                     single + ".tif --distance " + single + "_steps.tif --preview " + single + ".png -q");
        ASSERT_EQ(one.status, 0) << one.output;
        EXPECT_EQ(read_bytes(single + ".tif"), read_bytes(path("j4/grown/" + p + ".tif"))) << p;
        EXPECT_EQ(read_bytes(single + "_steps.tif"), read_bytes(path("j4/steps/" + p + ".tif"))) << p;
        EXPECT_EQ(read_bytes(single + ".png"), read_bytes(path("j4/pictures/" + p + ".png"))) << p;
        // ... which hold the plug-in's own answer for that pair.
        const std::vector<array_ptr> direct = flooded_directly(markers_[k].get(), logical_of(masks_[k].get()).get());
        // Compares values as doubles, so the class that the file stores its labels in does not
        // matter here.
        EXPECT_EQ(test::elements(image_files::read_array(path("j4/grown/" + p + ".tif")).get()),
                  test::elements(direct[0].get()))
            << p;
        const std::vector<double> steps = test::elements(image_files::read_array(path("j4/steps/" + p + ".tif")).get());
        const std::vector<double> want = test::elements(direct[1].get());
        // The loop below indexes both vectors by want.size(), so a difference in length has to
        // stop the test first.
        ASSERT_EQ(steps.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            // NaN is unequal to itself, so two NaN distances need their own case; comparing the
            // vectors with EXPECT_EQ would fail on correct output. Infinities compare equal as
            // usual.
            ASSERT_TRUE(steps[i] == want[i] || (std::isnan(steps[i]) && std::isnan(want[i]))) << p << " at " << i;
        }
    }
}

// After a full run one distance file is removed and the batch is repeated. Pairs p0, p1, p3 and p5
// still have both outputs and are skipped, p2 is grown again, and p4 fails again, which is why the
// second status is 1 too.
TEST_F(FloodBatch, SkipExistingRedoesOnlyThePairsWithAnOutputMissing)
{
    const std::string batch = "marker-flood " + markers_glob() + " --masks " + path("masks") + " -o " + path("grown") +
                              " --distance " + path("steps") + " -q";
    ASSERT_EQ(labelmex(batch).status, 1);  // p4's mask is of another size
    const std::string kept = read_bytes(path("grown/p0.tif"));
    // The labels of p2 stay in place, so this checks that one output out of two is not enough for
    // a pair to be skipped.
    fs::remove(path("steps/p2.tif"));
    const run_result r = labelmex(batch + " --skip-existing --json " + path("resume.jsonl"));
    EXPECT_EQ(r.status, 1) << r.output;
    int skipped = 0, grown = 0;
    for (const nlohmann::json& record : records_in(path("resume.jsonl"))) {
        // value() gives false when the key is absent, so a record needs no "skipped" entry. The
        // record of p4 has an error and falls through both branches, which leaves 4 + 1 of the six
        // pairs counted.
        if (record.value("skipped", false)) {
            ++skipped;
        } else if (record["error"].is_null()) {
            ++grown;
            EXPECT_EQ(record["markers"], path("markers/p2.tif"));
        }
    }
    EXPECT_EQ(skipped, 4);
    EXPECT_EQ(grown, 1);
    EXPECT_TRUE(fs::exists(path("steps/p2.tif")));
    EXPECT_EQ(read_bytes(path("grown/p0.tif")), kept);
}

// The format applies to the labels, and to the distances where the type can hold them. PNG samples
// are integers, without fractions, NaN or infinity, so with --format png the distances go to .tif;
// a .mat file holds both.
TEST_F(FloodBatch, FormatGivesTheLabelsTypeAndDistancesStayExact)
{
    struct row {
        std::string format;
        std::string labels, distances;  // the files of p0
    };
    for (const row& r :
         {row{"png", "grown_png/p0.png", "steps_png/p0.tif"}, row{"mat", "grown_mat/p0.mat", "steps_mat/p0.mat"}}) {
        // Two marker images make this a batch, so -o and --distance name folders. Both pairs match
        // in size, hence status 0.
        const run_result result =
            labelmex("marker-flood " + path("markers/p0.tif") + " " + path("markers/p1.tif") + " --masks " +
                     path("masks") + " -o " + path("grown_" + r.format) + " --distance " + path("steps_" + r.format) +
                     " --format " + r.format + " -q");
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_TRUE(fs::exists(path(r.labels))) << r.labels;
        EXPECT_TRUE(fs::exists(path(r.distances))) << r.distances;
    }
    // The variables a MATLAB user loads.
    EXPECT_NO_THROW(image_files::read_array(path("grown_mat/p0.mat:label_matrix")));
    // The part after the colon picks a variable inside the .mat file, so the name that the command
    // stored it under is checked along with the read.
    EXPECT_NO_THROW(image_files::read_array(path("steps_mat/p0.mat:distance_matrix")));
}

// Covers three ways a stem can be misread: well.a1 has a dot of its own and loses just the last
// extension, seeds.mat:m pairs as "seeds" without its variable, and c.tif takes a .mat mask.
TEST_F(FloodBatch, StemsPairWithDotsAndMatVariablesAndExtensionsInAnyCase)
{
    fs::create_directories(path("m2"));
    fs::create_directories(path("k2"));
    // The three sizes differ, so a wrong pairing would also fail on size and spoil the expected
    // status 0.
    const flood_pair a = random_pair(9, 11, 1), b = random_pair(12, 8, 2), c = random_pair(10, 10, 3);
    image_files::write_array(path("m2/well.a1.tif"), a.markers.get(), "");
    image_files::write_array(path("k2/well.a1.png"), a.mask.get(), "");
    image_files::write_array(path("m2/seeds.mat"), b.markers.get(), "m");
    image_files::write_array(path("k2/seeds.TIFF"), b.mask.get(), "");
    image_files::write_array(path("m2/c.tif"), c.markers.get(), "");
    image_files::write_array(path("k2/c.mat"), c.mask.get(), "inside");
    const run_result r =
        labelmex("marker-flood " + path("m2/well.a1.tif") + " " + path("m2/seeds.mat:m") + " " + path("m2/c.tif") +
                 " --masks " + path("k2") + " -o " + path("out") + " -j 1 --json " + path("r.jsonl") + " -q");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "") << "every mask was taken: no note";
    // With one job the records are expected in command-line order, so they are indexed without the
    // sort that timeless does.
    const std::vector<nlohmann::json> records = records_in(path("r.jsonl"));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["mask"], path("k2") + "/well.a1.png");
    EXPECT_EQ(records[1]["mask"], path("k2") + "/seeds.TIFF");
    EXPECT_EQ(records[2]["mask"], path("k2") + "/c.mat");
    // The variable name plays no part in finding the mask but does enter the output name, which
    // gives seeds_m.tif.
    for (const char* name : {"out/well.a1.tif", "out/seeds_m.tif", "out/c.tif"}) {
        EXPECT_TRUE(fs::exists(path(name))) << name;
    }
}

// Each row is a command line to be refused and the text that its message must contain. The
// fixture's folders serve as the correct case, and the extra folders below add one slip each.
TEST_F(FloodBatch, SlipsArePairedOrRefusedBeforeAnyWork)
{
    fs::create_directories(path("twice"));
    fs::create_directories(path("other"));
    // In this folder p0 and p2 have two masks each, p1 has one and p3 has none. Rows that use it
    // rely on exactly that.
    for (const char* name : {"twice/p0.tif", "twice/p0.png", "twice/p1.png", "twice/p2.mat", "twice/p2.TIF"}) {
        image_files::write_array(path(name), masks_[0].get(), "mask");
    }
    // Its stem equals that of markers/p0.tif, so both would be written to the same p0.tif in the
    // output folder.
    image_files::write_array(path("other/p0.tif"), markers_[0].get(), "");
    image_files::write_array(path("P3.png"), masks_[3].get(), "");
    const std::string masks = " --masks " + path("masks");
    const std::string p0 = path("markers/p0.tif"), p1 = path("markers/p1.tif");
    // In the first row p0 has two masks in "twice", yet the expected message is about the images
    // with none: that check comes first. In the row on double masks p1 is left out because it has
    // one. Its masks are listed in byte order, where capitals precede small letters, so p2.TIF
    // stands before p2.mat.
    std::vector<refusal> refusals = {
        // Markers without a mask, all of them named; a stem is compared as the file system does.
        {p0 + " " + path("P3.png") + " " + path("markers/p3.tif") + " --masks " + path("twice") + " -o " + path("out"),
         "2 markers images have no mask in " + path("twice") +
             " (a file of the same name, .tif, .tiff, .png or .mat): " + path("P3.png") + ", " +
             path("markers/p3.tif")},
        {p0 + " --masks " + path("markers") + " -o " + path("out") + " --json " + path("r.jsonl"),
         p0 + " is its own mask: --masks " + path("markers") + " names the markers' folder, not the masks'"},
        {path("markers/p9.tif") + " " + path("markers/p1.tif") + masks + " -o " + path("out"),
         path("markers/p9.tif") + ": No such file or directory"},
        // Two masks of one name: which was meant is not ours to guess.
        {p0 + " " + p1 + " " + path("markers/p2.tif") + " --masks " + path("twice") + " -o " + path("out"),
         p0 + " has 2 masks, " + path("twice") + "/p0.png and " + path("twice") + "/p0.tif; " + path("markers/p2.tif") +
             " has 2 masks, " + path("twice") + "/p2.TIF and " + path("twice") +
             "/p2.mat: keep one mask of each name in " + path("twice")},
        {p0 + " --masks " + path("nowhere") + " -o " + path("out"),
         "--masks " + path("nowhere") + ": no such folder; give the folder that holds the masks"},
        {p0 + " --masks " + path("masks/p0.png") + " -o " + path("out"), "is not a folder"},
        // Where the outputs go, as for fragment-merge.
        {p0 + " " + p1 + masks + " -o " + path("out.tif"), "names a file, but 2 images make a batch"},
        {p0 + " " + p1 + masks + " -o " + path("out") + " --distance " + path("d.tif"),
         "--distance " + path("d.tif") + " names a file, but a batch writes one distances file per markers image: " +
             "give a folder (--distance " + path("d") + "/)"},
        {p0 + " " + p1 + masks + " -o " + path("out") + " --preview " + path("pv.png"), "names a file"},
        {p0 + " " + path("other/p0.tif") + masks + " -o " + path("out"), "would both be written to"},
        {p0 + " " + p1 + masks + " -o " + path("out") + " --json " + path("masks/p0.png"), "is also an input"},
    };
    // The rows hold just the arguments; the subcommand, the same for all of them, is put in front
    // here.
    for (refusal& r : refusals) r.arguments = "marker-flood " + r.arguments;
    expect_usage_errors(refusals);
}

// Without --masks the command takes exactly one markers image and one mask. One image is too few,
// three are too many, and the last row is a proper pair refused for its option alone.
TEST_F(FloodBatch, WithoutMasksTheImagesAreOnePair)
{
    const std::string p0 = path("markers/p0.tif");
    struct row {
        std::string arguments;
        std::string message;
    };
    const std::vector<row> rows = {
        {p0 + " -o " + path("g.tif"), p0 + " has no mask: give MARKERS MASK, or markers images with --masks DIR"},
        {p0 + " " + path("markers/p1.tif") + " " + path("masks/p0.png") + " -o " + path("out"),
         "3 images without --masks: a batch takes markers images and the folder of their masks"},
        // The per-object account is fragment-merge's: growing changes no object.
        {p0 + " " + path("masks/p0.png") + " -o " + path("g.tif") + " --changes " + path("c.csv"),
         "unknown option --changes"},
    };
    // Taken before the first command, so the comparison at the end shows an output or a leftover
    // from any of the refused runs.
    const std::vector<std::string> before = files();
    for (const row& r : rows) {
        const run_result result = labelmex("marker-flood " + r.arguments);
        EXPECT_NE(result.status, 0) << r.arguments;
        // Status 1 is what a file that failed gives, so a refused command line must end with some
        // other non-zero status for scripts to tell the two apart.
        EXPECT_NE(result.status, 1) << r.arguments << ": a slip on the command line, not a failed file";
        EXPECT_NE(result.output.find(r.message), std::string::npos) << r.arguments << ": " << result.output;
    }
    EXPECT_EQ(files(), before);
}

}  // namespace
}  // namespace cli_test
