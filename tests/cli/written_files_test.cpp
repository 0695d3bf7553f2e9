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
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "host_arrays.h"
#include "image_files.h"
#include "mat_container.h"

namespace {

using namespace cli_test;

bool has(const run_result& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

TEST_F(Labelmex, PreviewsAreRefusedUnlessNamedPng)
{
    image_files::write_array(path("in.tif"), split_labels(mxUINT8_CLASS).get(), "");
    image_files::write_array(path("m.tif"), test::matrix(mxUINT8_CLASS, {{1, 0, 0}}).get(), "");
    image_files::write_array(path("k.png"), test::matrix(mxUINT8_CLASS, {{1, 1, 1}}).get(), "");
    const std::string merge = "fragment-merge " + path("in.tif") + " -o " + path("o.tif") + " --preview ";
    const std::string flood = "marker-flood " + path("m.tif") + " " + path("k.png") + " -o " + path("o.tif") + " --preview ";
    const std::vector<std::string> before = files();
    for (const std::string& arguments : {merge + path("pv.tif"), merge + path("r.mat:x"), merge + path("pv.jpg"),
                                         merge + path("pv"), merge + path("pv.png.mat:x"), flood + path("pv.TIFF")}) {
        const run_result r = labelmex(arguments);
        EXPECT_EQ(r.status, 1) << arguments;
        EXPECT_TRUE(has(r, ": a preview is a PNG picture; name it .png")) << arguments << ": " << r.output;
        EXPECT_EQ(files(), before) << arguments;
    }
    for (const char* name : {"pv.png", "PV.PNG", "pv.Png"}) {
        ASSERT_EQ(labelmex(merge + path(name)).status, 0) << name;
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
    for (const row& r : {row{"out.tif", "out/"}, row{"OUT.TIF", "OUT/"}, row{"Out.Tiff", "Out/"}, row{"OUT.PNG", "OUT/"},
                         row{"out.Mat", "out/"}, row{"r.mat:x", "r/"}}) {
        const run_result result = labelmex("fragment-merge " + path("a.tif") + " " + path("b.tif") + " -o " + path(r.output));
        EXPECT_EQ(result.status, 1) << r.output;
        EXPECT_EQ(result.output, "labelmex: -o " + path(r.output) +
                                     " names a file, but 2 images make a batch with one output each: give a folder (-o " +
                                     path(r.hint) + "), and --format for their type\n")
            << r.output;
        EXPECT_EQ(files(), (std::vector<std::string>{"a.tif", "b.tif"})) << r.output;
    }
    // A folder of any name takes the batch.
    fs::create_directories(path("OUT.TIF"));
    EXPECT_EQ(labelmex("fragment-merge " + path("a.tif") + " " + path("b.tif") + " -o " + path("OUT.TIF")).status, 0);
    EXPECT_TRUE(fs::exists(path("OUT.TIF/b.tif")));
}

}  // namespace
