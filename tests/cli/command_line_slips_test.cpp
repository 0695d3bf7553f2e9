// Slips on the command line, as a user makes them: each gets exit status 2
// and one line that names the slip, the likely meant name and the --help to
// read; folders where files are meant, and a folder meant for an output.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "host_arrays.h"
#include "image_files.h"

namespace {

using namespace cli_test;
using cli_test::labelmex;  // the command, not the namespace of its code

TEST_F(Labelmex, EveryUsageErrorExitsTwoWithOneLineSayingWhatWasMeant)
{
    image_files::write_array(path("a.tif"), split_labels(mxUINT8_CLASS).get(), "");
    const std::string a = path("a.tif"), b = path("b.tif");
    struct row {
        std::string arguments;
        std::string answer;  // the whole of what is printed, less "labelmex: " and the line feed
    };
    const std::string merge_help = " (see labelmex fragment-merge --help)";
    const std::vector<row> rows = {
        // Commands: a letter left out, two swapped, the MATLAB name, one word of the name, nothing near.
        {"marker-flod", "unknown command marker-flod; did you mean marker-flood? (see labelmex --help)"},
        {"fragmnet-merge " + a + " -o " + b,
         "unknown command fragmnet-merge; did you mean fragment-merge? (see labelmex --help)"},
        {"fragment_merge " + a, "unknown command fragment_merge; did you mean fragment-merge? (see labelmex --help)"},
        {"flood", "unknown command flood; did you mean marker-flood? (see labelmex --help)"},
        {"segment " + a,
         "unknown command segment; the commands are fragment-merge, marker-flood and demo (see labelmex --help)"},
        // Options: near misses in any case, the start of a name, none near, one written before its command.
        {"fragment-merge " + a + " -o " + b + " --jsn r.jsonl",
         "unknown option --jsn; did you mean --json?" + merge_help},
        {"fragment-merge " + a + " --PREVIEW p.png -o " + b,
         "unknown option --PREVIEW; did you mean --preview?" + merge_help},
        {"fragment-merge " + a + " -o " + b + " --skip",
         "unknown option --skip; did you mean --skip-existing?" + merge_help},
        {"fragment-merge " + a + " -o " + b + " --colour", "unknown option --colour" + merge_help},
        {"fragment-merge -x " + a + " -o " + b, "unknown option -x" + merge_help},
        {"--verison", "unknown option --verison; did you mean --version? (see labelmex --help)"},
        {"--json - fragment-merge " + a + " -o " + b,
         "--json is an option of fragment-merge and marker-flood: write it after the command (see labelmex --help)"},
        // An option's value is no command, however it reads.
        {"--plugin-dir fragmnet-merge fragment-merge",
         "fragment-merge needs images: label images (TIFF, PNG, FILE.mat:NAME)" + merge_help},
        // Missing arguments and values.
        {"fragment-merge " + a,
         "fragment-merge needs -o: output file (.tif, .png, .mat), or folder for a batch" + merge_help},
        {"fragment-merge -o " + b, "fragment-merge needs images: label images (TIFF, PNG, FILE.mat:NAME)" + merge_help},
        {"fragment-merge " + a + " -o",
         "-o needs a value: output file (.tif, .png, .mat), or folder for a batch" + merge_help},
        {"demo " + path("d") + " " + path("e"),
         "demo: unexpected argument " + path("e") + " (see labelmex demo --help)"},
        // Values: a near miss of a choice, and out of range.
        {"fragment-merge " + a + " -o " + b + " --format tiff",
         "--format: tiff is not one of tif, png or mat; did you mean tif?" + merge_help},
        {"fragment-merge " + a + " -o " + b + " --type unit16",
         "--type: unit16 is not one of uint8, int8, uint16, int16, uint32, int32, single or double; did you mean "
         "uint16?" +
             merge_help},
        {"fragment-merge " + a + " -o " + b + " -j 0", "--jobs: Value 0 not in range 1 to 4096" + merge_help},
        {"fragment-merge " + a + " -o " + b + " --preview-scale 0",
         "--preview-scale: Value 0 not in range 1 to 4096" + merge_help},
        // A command line that cannot be carried out, found before any work.
        {"fragment-merge " + a + " -o " + a, a + " is also an input; write the result to another file"},
        {"fragment-merge " + a + " -o " + path("out.bmp"),
         path("out.bmp") + ": unknown file type (use .tif, .png or .mat)"},
    };
    for (const row& r : rows) {
        const run_result result = labelmex(r.arguments);
        EXPECT_EQ(result.status, 2) << r.arguments;
        EXPECT_EQ(result.output, "labelmex: " + r.answer + "\n") << r.arguments;
    }
    EXPECT_EQ(files(), std::vector<std::string>{"a.tif"}) << "work done for a command line that was refused";
}

TEST_F(Labelmex, FoldersWhereFilesAreMeantAndFoldersMeantForOutputs)
{
    fs::create_directories(path("plate"));
    for (const char* name : {"plate/a.png", "plate/b.png", "plate/c.tif"}) {
        image_files::write_array(path(name), split_labels(mxUINT8_CLASS).get(), "");
    }
    // A folder as input: the pattern of the images it holds most of.
    for (const std::string& folder : {path("plate"), path("plate/")}) {
        const run_result r = labelmex("fragment-merge " + folder + " -o " + path("out.tif"));
        EXPECT_EQ(r.status, 1) << folder;
        EXPECT_EQ(r.output, "labelmex: " + folder + ": is a folder: give the files (" + path("plate/*.png") + ")\n");
    }
    EXPECT_FALSE(fs::exists(path("out.tif")));

    // -o FOLDER/ with one image: the folder is made, and takes the result.
    const array_ptr expected = repaired_directly(split_labels(mxUINT8_CLASS).get());
    run_result r = labelmex("fragment-merge " + path("plate/c.tif") + " -o " + path("new/") + " --json " +
                            path("one.jsonl") + " --preview " + path("check.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(test::elements(image_files::read_array(path("new/c.tif")).get()), test::elements(expected.get()));
    EXPECT_TRUE(fs::exists(path("check.png"))) << "the one image's preview file";

    // The same for marker-flood, and for distances and previews named as folders.
    image_files::write_array(path("seeds.tif"), test::matrix(mxUINT8_CLASS, {{1, 0, 0}, {0, 0, 2}}).get(), "");
    image_files::write_array(path("mask.png"), test::matrix(mxUINT8_CLASS, {{255, 255, 0}, {0, 255, 255}}).get(), "");
    r = labelmex("marker-flood " + path("seeds.tif") + " " + path("mask.png") + " -o " + path("grown.tif") +
                 " --distance " + path("steps/") + " --preview " + path("looks/"));
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* made : {"grown.tif", "steps/seeds.tif", "looks/seeds.png"}) {
        EXPECT_TRUE(fs::exists(path(made))) << made;
    }
    r = labelmex("marker-flood " + path("seeds.tif") + " " + path("mask.png") + " -o " + path("flooded/"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(path("flooded/seeds.tif")));

    // Printed paths and records join a folder written with its slash once.
    r = labelmex("fragment-merge " + path("plate/a.png") + " " + path("plate/b.png") + " -o " + path("fixed/") +
                 " --preview " + path("pictures/") + " --json " + path("two.jsonl"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("-> " + path("fixed/a.tif")), std::string::npos) << r.output;
    for (const std::string& text : {r.output, read_bytes(path("one.jsonl")), read_bytes(path("two.jsonl"))}) {
        EXPECT_EQ(text.find("//"), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::exists(path("pictures/b.png")));
}

}  // namespace
