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
