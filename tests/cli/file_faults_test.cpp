// Faults of the command's file handling that an attack found: crashes,
// success reported on damaged or lying files, lost files, and memory
// taken on a header's word. Each case runs the real binary on a file
// crafted here.
#include <matio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "host_arrays.h"
#include "image_files.h"

namespace {

using namespace cli_test;
using cli_test::labelmex;  // the command, not the namespace of its code

bool has(const run_result& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// The start of a level-5 .mat file: 116 bytes of text, 8 of subsystem
// offset, version 0x0100 and "IM" (little-endian).
std::string mat_header()
{
    std::string h = "MATLAB 5.0 MAT-file, crafted by the labelmex tests";
    h.resize(124, ' ');
    return h + std::string("\x00\x01IM", 4);
}

std::string le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// One uncompressed variable: flags (class), dims, a name (by default one
// letter; or none, as MATLAB's unnamed object data) and a data element of `type`
// holding `data`.
std::string mat_variable(int class_code, uint32_t rows, uint32_t cols, uint32_t type, const std::string& data,
                         bool named = true, const std::string& name = "a")
{
    std::string body = le32(6) + le32(8) + le32(static_cast<uint32_t>(class_code)) + le32(0);
    body += le32(5) + le32(8) + le32(rows) + le32(cols);
    // A name of up to 4 bytes in the small element form, as MATLAB writes it.
    std::string padded = name;
    padded.resize(name.size() <= 4 ? 4 : (name.size() + 7) / 8 * 8, '\0');
    const auto name_size = static_cast<uint32_t>(name.size());
    if (!named) body += le32(1) + le32(0);
    else if (name_size <= 4) body += le32(1 | name_size << 16) + padded;
    else body += le32(1) + le32(name_size) + padded;
    body += le32(type) + le32(static_cast<uint32_t>(data.size())) + data;
    body.resize((body.size() + 7) / 8 * 8, '\0');
    return le32(14) + le32(static_cast<uint32_t>(body.size())) + body;
}

void write_mat(const std::string& file, const mxArray* a, bool compressed)
{
    mat_t* m = Mat_CreateVer(file.c_str(), nullptr, MAT_FT_MAT5);
    std::size_t dims[2] = {mxGetM(a), mxGetN(a)};
    matvar_t* v = Mat_VarCreate("a", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, mxGetData(a), MAT_F_DONT_COPY_DATA);
    ASSERT_EQ(Mat_VarWrite(m, v, compressed ? MAT_COMPRESSION_ZLIB : MAT_COMPRESSION_NONE), 0);
    Mat_VarFree(v);
    Mat_Close(m);
}

// Labels 1 to 9 at random: no zeros, and little for deflate to squeeze.
array_ptr scattered(int rows, int cols)
{
    std::mt19937 rng(10);
    array_ptr a = embedded_host::create_array(mxDOUBLE_CLASS, rows, cols);
    for (int k = 0; k < rows * cols; ++k) mxGetPr(a.get())[k] = static_cast<double>(1 + rng() % 9);
    return a;
}

TEST_F(Labelmex, DamagedOrLyingMatFilesAreRefusedNotReadAsZeros)
{
    array_ptr image = scattered(60, 60);
    write_mat(path("v6.mat"), image.get(), false);
    write_mat(path("v7.mat"), image.get(), true);
    const std::string v7 = read_bytes(path("v7.mat"));
    ASSERT_GT(v7.size(), 1000u);
    std::vector<std::string> files = {truncated_copy(path("v6.mat"), path("v6_half.mat"))};
    for (std::size_t cut : {300u, 1000u, static_cast<unsigned>(v7.size() - 10)}) {
        files.push_back(path("v7_cut" + std::to_string(cut) + ".mat"));
        write_bytes(files.back(), v7.substr(0, cut));
    }
    // 184 bytes that declare 128 x 1048579 doubles (1 GB) and hold none;
    // matio alone would allocate the gigabyte and return zeros.
    files.push_back(path("lying.mat"));
    write_bytes(files.back(), mat_header() + mat_variable(6, 128, 1048579, 9, ""));
    ASSERT_EQ(read_bytes(files.back()).size(), 184u);
    // A compressed stream that inflates to less than its variable says.
    std::string bomb = v7;
    files.push_back(path("flipped.mat"));
    for (std::size_t k = 200; k < 240; ++k) bomb[k] = static_cast<char>(bomb[k] ^ 0x55);
    write_bytes(files.back(), bomb);

    const run_result whole = labelmex("fragment-merge " + path("v6.mat") + " -o " + path("whole.tif"));
    ASSERT_EQ(whole.status, 0) << whole.output;
    std::vector<refusal> refusals;
    for (const std::string& f : files) {
        refusals.push_back({"fragment-merge " + f + " -o " + path("out.tif"), "truncated or damaged .mat file"});
    }
    expect_refused(refusals, "ulimit -v 4000000; ");
}

TEST_F(Labelmex, ACharVariableLongerThanItsDataIsRefusedWithoutACrash)
{
    // 1 x 10^8 characters declared, 10 held: the old reader copied 200 MB.
    write_bytes(path("chars.mat"), mat_header() + mat_variable(4, 1, 100000000, 16, "0123456789"));
    const run_result r = labelmex("fragment-merge " + path("chars.mat") + " -o " + path("out.tif"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r, "chars.mat:a: a char array, not a numeric image")) << r.output;
}

TEST_F(Labelmex, VariableNamesFromTheFileAreQuotedOnOneLineWithControlCharactersShown)
{
    // A carriage return would rewrite the line; the escape sequence would
    // clear the user's terminal.
    const std::string char_array = mat_variable(4, 1, 2, 16, std::string("x\0y\0", 4), true, "lab\rels");
    write_bytes(path("char.mat"), mat_header() + char_array);
    write_bytes(path("two.mat"), mat_header() + char_array + mat_variable(6, 1, 1, 9, std::string(8, '\0'), true, "m\x1b[2J\n"));
    struct row {
        std::string file;
        std::string message;
    };
    const std::vector<row> rows = {
        {path("char.mat"), path("char.mat") + ":lab\\rels: a char array, not a numeric image"},
        {path("two.mat"), path("two.mat") + ": holds several variables (lab\\rels, m\\x1b[2J\\n); name one as"},
        {path("two.mat") + ":nothing", path("two.mat") + ": no variable nothing; the file holds lab\\rels, m\\x1b[2J\\n"},
    };
    for (const row& r : rows) {
        const run_result result = labelmex("fragment-merge '" + r.file + "' -o " + path("out.tif"));
        EXPECT_EQ(result.status, 1) << r.file;
        EXPECT_TRUE(has(result, r.message)) << r.file << ": " << result.output;
        ASSERT_FALSE(result.output.empty());
        EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
        EXPECT_EQ(result.output.find_first_of("\r\x1b"), std::string::npos) << result.output;
    }
}

TEST_F(Labelmex, AVariableNameWithANulInsideIsRefusedAsDamaged)
{
    // matio would look for the name up to its NUL and could size its read
    // from bytes the container check never saw as this variable's.
    const std::string one(8, '\0');
    write_bytes(path("nul.mat"), mat_header() + mat_variable(6, 1, 1, 9, one, true, std::string("lab\0els", 7)));
    write_bytes(path("padded.mat"), mat_header() + mat_variable(6, 1, 1, 9, one, true, std::string("labels\0\0", 8)));
    const run_result nul = labelmex("fragment-merge " + path("nul.mat") + " -o " + path("out.tif"));
    EXPECT_EQ(nul.status, 1) << nul.output;
    EXPECT_TRUE(has(nul, path("nul.mat") + ": truncated or damaged .mat file (variable name)")) << nul.output;
    EXPECT_FALSE(fs::exists(path("out.tif")));
    // NULs that only end the name are padding: the variable is "labels".
    const run_result padded = labelmex("fragment-merge " + path("padded.mat") + ":labels -o " + path("out.tif"));
    EXPECT_EQ(padded.status, 0) << padded.output;
}

TEST(OneLine, ControlCharactersAndMalformedUtf8AreShownAsText)
{
    struct row {
        std::string from, shown;
    };
    const std::vector<row> rows = {
        {"labels", "labels"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"back\\slash \\n", "back\\slash \\n"},  // escaped text stays as it is
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},  // kept
        {"\x9b" "2J", "\\x9b" "2J"},          // a one-byte control sequence introducer
        {"\xc2\x9b" "2J", "\\xc2\\x9b" "2J"},  // the same, in UTF-8
        {"\xc0\x8a", "\\xc0\\x8a"},        // an overlong line feed
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"cut\xe2\x82", "cut\\xe2\\x82"},   // a sequence cut short
    };
    for (const row& r : rows) EXPECT_EQ(image_files::one_line(r.from), r.shown) << r.shown;
}

TEST_F(Labelmex, CorruptCompressedTiffDataFailsWithLibtiffsText)
{
    TIFF* t = TIFFOpen(path("fax.tif").c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 64);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
    for (int y = 0; y < 64; ++y) {
        unsigned char row[8];
        for (int i = 0; i < 8; ++i) row[i] = static_cast<unsigned char>(((y * 7 + i * 13) % 256) & ((y / 8 + i) % 2 ? 0xF0 : 0x0F));
        TIFFWriteScanline(t, row, static_cast<uint32_t>(y), 0);
    }
    TIFFClose(t);
    // A 1-bit image is a mask: marker-flood reads it as one.
    image_files::write_array(path("seeds.tif"), embedded_host::create_array(mxUINT8_CLASS, 64, 64).get(), "");
    ASSERT_EQ(labelmex("marker-flood " + path("seeds.tif") + " " + path("fax.tif") + " -o " + path("good.tif")).status,
              0);
    std::string bytes = read_bytes(path("fax.tif"));
    for (std::size_t k = 40; k < 54; ++k) bytes[k] = static_cast<char>(bytes[k] ^ 0x5a);  // 14 bytes of the strip
    write_bytes(path("bad.tif"), bytes);
    const run_result r = labelmex("fragment-merge " + path("bad.tif") + " -o " + path("out.tif"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r, "truncated or corrupt image data (Fax4Decode: ")) << r.output;
    EXPECT_FALSE(fs::exists(path("out.tif")));
}

// A 64 KB file system of its own, mounted for the test; we run as root in
// CI. Elsewhere the test is skipped with the reason.
class small_disk {
public:
    explicit small_disk(const std::string& dir) : dir_(dir)
    {
        fs::create_directories(dir);
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_) reason_ = std::string("cannot mount a small tmpfs (") + std::strerror(errno) + "); needs root";
    }
    ~small_disk()
    {
        if (mounted_) umount(dir_.c_str());
    }
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

private:
    std::string dir_;
    std::string reason_;
    bool mounted_ = false;
};

TEST_F(Labelmex, AFullDiskKeepsTheOldOutputAndFails)
{
    small_disk disk(path("disk"));
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    // 16384 one-pixel labels of random values: about 64 KB that deflate
    // cannot shrink, so no output fits beside the old file.
    std::mt19937 rng(8);
    array_ptr image = embedded_host::create_array(mxINT32_CLASS, 128, 128);
    for (int k = 0; k < 128 * 128; ++k) static_cast<int32_t*>(mxGetData(image.get()))[k] = static_cast<int32_t>(rng() >> 2);
    image_files::write_array(path("in.tif"), image.get(), "");
    image_files::write_array(path("old.mat"), split_labels(mxUINT8_CLASS).get(), "old");
    const std::string old_mat = read_bytes(path("old.mat"));
    for (const char* name : {"disk/out.mat", "disk/out.tif", "disk/named.mat:fixed"}) {
        const std::string file = path(image_files::parse_location(name).file);
        // The variable is added to a real .mat file; the others replace any file.
        const std::string old = std::string(name).find(':') != std::string::npos ? old_mat : "the old result\n";
        write_bytes(file, old);
        const run_result r = labelmex("fragment-merge " + path("in.tif") + " -o " + path(name));
        EXPECT_EQ(r.status, 1) << name << ": " << r.output;
        EXPECT_TRUE(has(r, "cannot write")) << r.output;
        EXPECT_EQ(read_bytes(file), old) << name;
        fs::remove(file);
    }
    EXPECT_TRUE(fs::is_empty(path("disk"))) << "a partial file was left behind";
}

TEST_F(Labelmex, NamingAVariableKeepsTheFilesOtherVariables)
{
    // A file as a user's MATLAB session leaves it: a matrix, a cell and an
    // older result under the name about to be written.
    mat_t* m = Mat_CreateVer(path("results.mat").c_str(), nullptr, MAT_FT_MAT5);
    std::size_t dims[2] = {2, 3};
    double values[6] = {1, 2, 3, 4, 5, 6};
    matvar_t* a = Mat_VarCreate("notes", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, values, 0);
    Mat_VarWrite(m, a, MAT_COMPRESSION_NONE);
    Mat_VarFree(a);
    matvar_t* old = Mat_VarCreate("fixed", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, values, 0);
    Mat_VarWrite(m, old, MAT_COMPRESSION_ZLIB);
    Mat_VarFree(old);
    std::size_t one[2] = {1, 1};
    matvar_t* cell_items[1] = {Mat_VarCreate(nullptr, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, one, values, 0)};
    matvar_t* cell = Mat_VarCreate("log", MAT_C_CELL, MAT_T_CELL, 2, one, cell_items, 0);
    Mat_VarWrite(m, cell, MAT_COMPRESSION_ZLIB);
    Mat_VarFree(cell);
    Mat_Close(m);

    array_ptr image = split_labels(mxUINT8_CLASS);
    image_files::write_array(path("in.tif"), image.get(), "");
    const run_result r = labelmex("fragment-merge " + path("in.tif") + " -o " + path("results.mat:fixed"));
    ASSERT_EQ(r.status, 0) << r.output;

    mat_t* back = Mat_Open(path("results.mat").c_str(), MAT_ACC_RDONLY);
    ASSERT_NE(back, nullptr);
    std::vector<std::string> names;
    while (matvar_t* v = Mat_VarReadNext(back)) {
        names.emplace_back(v->name);
        if (names.back() == "notes") {
            // Byte for byte: a variable kept on append is copied, not rewritten.
            EXPECT_EQ(std::memcmp(v->data, values, sizeof values), 0);  // NOLINT(bugprone-suspicious-memory-comparison)
        }
        if (names.back() == "fixed") {
            ASSERT_EQ(v->class_type, MAT_C_INT32);
            std::vector<int32_t> got(static_cast<int32_t*>(v->data), static_cast<int32_t*>(v->data) + 35);
            EXPECT_EQ(got, test::int32_elements(repaired_directly(image.get()).get()));
        }
        if (names.back() == "log") {
            EXPECT_EQ(v->class_type, MAT_C_CELL);
        }
        Mat_VarFree(v);
    }
    Mat_Close(back);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fixed", "log", "notes"}));

    // A file that is not a .mat file we can add to is refused, not replaced.
    write_bytes(path("other.mat"), "# Created by Octave 7.3.0\n# name: x\n");
    const run_result refused = labelmex("fragment-merge " + path("in.tif") + " -o " + path("other.mat:fixed"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(has(refused, "cannot be added to it; not changed")) << refused.output;
    EXPECT_EQ(read_bytes(path("other.mat")), "# Created by Octave 7.3.0\n# name: x\n");

    // MATLAB's unnamed object data is no variable: the file still holds one,
    // but adding to it would break the header's pointer to that data.
    const std::string with_objects = mat_header() + mat_variable(9, 5, 7, 2, std::string(35, '\1')) +
                                     mat_variable(9, 1, 8, 2, std::string(8, '\0'), false);
    write_bytes(path("objects.mat"), with_objects);
    EXPECT_EQ(labelmex("fragment-merge " + path("objects.mat") + " -o " + path("o.tif")).status, 0);
    const run_result objects = labelmex("fragment-merge " + path("in.tif") + " -o " + path("objects.mat:fixed"));
    EXPECT_EQ(objects.status, 1);
    EXPECT_TRUE(has(objects, "holds MATLAB objects or function handles")) << objects.output;
    EXPECT_EQ(read_bytes(path("objects.mat")), with_objects);
}

TEST_F(Labelmex, OutputsThatAreOneFileOrAnInputAreRefusedBeforeAnyWork)
{
    image_files::write_array(path("m.tif"), test::matrix(mxUINT8_CLASS, {{1, 0, 0}}).get(), "");
    image_files::write_array(path("k.png"), test::matrix(mxUINT8_CLASS, {{1, 1, 1}}).get(), "");
    const std::string flood = "marker-flood " + path("m.tif") + " " + path("k.png");
    const std::string markers = read_bytes(path("m.tif"));
    expect_usage_errors({
        {flood + " -o " + path("x.tif") + " --distance " + path("x.tif"), "are one file"},
        {flood + " -o " + path("x.tif") + " --distance " + path("./x.tif"), "are one file"},
        {flood + " -o " + path("x.mat:a") + " --distance " + path("x.mat:b"), "are one file"},
        {flood + " -o " + path("x.tif") + " --preview " + path("x.tif"), "are one file"},
        {flood + " -o " + path("m.tif"), "is also an input"},
        {flood + " -o " + path("y.tif") + " --distance " + path("k.png"), "distances need a TIFF"},
        {"fragment-merge " + path("m.tif") + " -o " + path("m.tif"), "is also an input"},
        {"fragment-merge " + path("m.tif") + " -o " + path("z.tif") + " --preview " + path("z.tif"), "are one file"},
    });
    EXPECT_EQ(read_bytes(path("m.tif")), markers);
}

TEST_F(Labelmex, AllOutputsOfAnInputLandTogetherOrNotAtAll)
{
    image_files::write_array(path("m.tif"), test::matrix(mxUINT8_CLASS, {{1, 0, 0}}).get(), "");
    image_files::write_array(path("k.png"), test::matrix(mxUINT8_CLASS, {{1, 1, 1}}).get(), "");
    const run_result r = labelmex("marker-flood " + path("m.tif") + " " + path("k.png") + " -o " + path("g.tif") +
                                  " --distance " + path("missing/d.tif"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r, "missing/d.tif: cannot write")) << r.output;
    EXPECT_FALSE(fs::exists(path("g.tif"))) << "the labels landed without the distances";
}

TEST_F(Labelmex, PreviewsAreStagedLikeEveryOutputAndFollowNoPlantedLink)
{
    image_files::write_array(path("in.tif"), split_labels(mxUINT8_CLASS).get(), "");
    write_bytes(path("victim"), "someone else's file\n");
    write_bytes(path("victim2"), "another file\n");
    // The fixed name the preview used to be staged in, and the target
    // itself, both links planted to other files.
    fs::create_symlink(path("victim"), path("check.png.partial"));
    fs::create_symlink(path("victim2"), path("check.png"));
    const run_result r = labelmex("fragment-merge " + path("in.tif") + " -o " + path("out.tif") + " --preview " + path("check.png"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(path("victim")), "someone else's file\n");
    EXPECT_EQ(read_bytes(path("victim2")), "another file\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("check.png"))));
    EXPECT_EQ(read_bytes(path("check.png")).substr(1, 3), "PNG");
}

TEST_F(Labelmex, AnExistingOutputKeepsItsModeAndANewOneFollowsTheUmask)
{
    image_files::write_array(path("in.tif"), split_labels(mxUINT8_CLASS).get(), "");
    for (const char* name : {"private.tif", "private.mat", "private.png"}) {
        write_bytes(path(name), "old");
        fs::permissions(path(name), fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(labelmex("fragment-merge " + path("in.tif") + " -o " + path(name)).status, 0);
        EXPECT_EQ(fs::status(path(name)).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
    }
    ASSERT_EQ(labelmex("fragment-merge " + path("in.tif") + " -o " + path("new077.tif") + " --preview " + path("p077.png"),
                       "umask 077; ").status, 0);
    ASSERT_EQ(labelmex("fragment-merge " + path("in.tif") + " -o " + path("new022.tif"), "umask 022; ").status, 0);
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(fs::status(path("new077.tif")).permissions(), rw);
    EXPECT_EQ(fs::status(path("p077.png")).permissions(), rw);
    EXPECT_EQ(fs::status(path("new022.tif")).permissions(), rw | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(Labelmex, HeadersThatDeclareMoreThanTheFileHoldsCostNoMemory)
{
    // Each of these once made a reader allocate gigabytes; under a 2 GB
    // address-space limit an allocation of that size fails outright.
    write_bytes(path("tall.tif"), tiff_header(1, 2147483647, 64, 3));  // 2^31 - 1 doubles, 17 GB
    write_bytes(path("wide.png"), png_header(46340, 46340, 16));       // 4.2 GB of 16-bit grey
    const auto merge = [&](const std::string& file) { return "fragment-merge " + file + " -o " + path("out.tif"); };
    expect_refused({{merge(path("tall.tif")), "more than the file's"}, {merge(path("wide.png")), "truncated or corrupt PNG"}},
                   "ulimit -v 2000000; ");
    image_files::write_array(path("small.tif"), split_labels(mxUINT8_CLASS).get(), "");

    // The ceiling is the user's to lower.
    const run_result capped = labelmex("fragment-merge " + path("small.tif") + " -o " + path("out.tif") + " --max-pixels 34");
    EXPECT_EQ(capped.status, 1);
    EXPECT_TRUE(has(capped, "dimensions 5 x 7 too large (at most 34 pixels; see --max-pixels)")) << capped.output;
    EXPECT_EQ(labelmex("fragment-merge " + path("small.tif") + " -o " + path("out.tif") + " --max-pixels 35").status, 0);
}

// A little-endian TIFF of one tile: the tile's declared size, its
// compression and its data (at byte 200) as given.
std::string tiled_tiff(uint32_t width, uint32_t height, uint16_t bits, uint16_t compression, uint32_t tile_width,
                       uint32_t tile_length, const std::string& data)
{
    auto le16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
    };
    std::string t = "II" + le16(42) + le32(8) + le16(10);
    t += entry(256, 4, width) + entry(257, 4, height) + entry(258, 3, bits) + entry(259, 3, compression) +
         entry(262, 3, 1) + entry(277, 3, 1) + entry(322, 4, tile_width) + entry(323, 4, tile_length) + entry(324, 4, 200) +
         entry(325, 4, static_cast<uint32_t>(data.size()));
    t += le32(0);
    t.resize(200, '\0');
    return t + data;
}

TEST_F(Labelmex, TilesThatDeclareMoreThanTheFileCanHoldAreRefusedBeforeTheyAreRead)
{
    // Each made libtiff or the reader allocate what a 16 x 16 image in a
    // few hundred bytes cannot justify: 16 MiB of uncompressed tile, the
    // fax decoder's 8 bytes a column of a tile 2^26 or 2^27 pixels wide
    // (512 MiB, 1 GiB), and beyond 2^32 bytes of tile.
    const std::string garbage("\x00\x01\x00\x01\x00\x01\x00\x01", 8);
    write_bytes(path("raw.tif"), tiled_tiff(16, 16, 8, 1, 4096, 4096, std::string(256, '\x01')));
    write_bytes(path("fax.tif"), tiled_tiff(16, 16, 1, 3, 1u << 26, 16, garbage));
    write_bytes(path("fax_row.tif"), tiled_tiff(16, 16, 1, 3, 1u << 27, 1, garbage));
    write_bytes(path("huge.tif"), tiled_tiff(16, 16, 1, 3, 536870912, 1048576, garbage));
    const auto merge = [&](const std::string& name) { return "fragment-merge " + path(name) + " -o " + path("out.tif"); };
    expect_refused({
        {merge("raw.tif"), path("raw.tif") + ": declares tiles of 4096 x 4096 pixels of 8 bits, more than the file's 456 bytes hold"},
        {merge("fax.tif"), path("fax.tif") + ": declares tiles of 16 x 67108864 pixels of 1 bits, more than the file's 208 bytes can decode to"},
        // Within what decoding may always take (16 MiB), but not the
        // decoder's scratch: libtiff refuses that allocation itself.
        {merge("fax_row.tif"), path("fax_row.tif") + ": truncated or corrupt image data (_TIFFreallocExt: Memory allocation of 1073741824 bytes is beyond"},
        {merge("huge.tif"), path("huge.tif") + ": tiles of 1048576 x 536870912 pixels of 1 bits too large (at most 2147483647 pixels; see --max-pixels)"},
    });
}

TEST_F(Labelmex, AStripWhoseDecoderScratchTheFileCannotJustifyIsRefused)
{
    // 15 rows of 2^27 pixels, within the pixel ceiling, in 216 bytes: the
    // fax decoder's scratch for such rows is 2 GiB, which libtiff is not
    // allowed to allocate for a file of that length.
    std::string strip = tiff_header(1u << 27, 15, 1);
    const std::string garbage("\x00\x01\x00\x01\x00\x01\x00\x01", 8);
    strip[10 + 3 * 12 + 8] = 4;  // compression: CCITT group 4
    strip[10 + 8 * 12 + 8] = static_cast<char>(garbage.size());  // strip byte count
    for (int k = 1; k < 4; ++k) strip[10 + 8 * 12 + 8 + k] = 0;
    write_bytes(path("fax.tif"), strip + garbage);
    const run_result r = labelmex("fragment-merge " + path("fax.tif") + " -o " + path("out.tif"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r, path("fax.tif") + ": truncated or corrupt image data (_TIFFreallocExt: Memory allocation of 2147483648 bytes is beyond"))
        << r.output;
    EXPECT_FALSE(fs::exists(path("out.tif")));
}

TEST_F(Labelmex, TilesLargerThanTheImageAreReadWhenTheFileJustifiesThem)
{
    // 256 x 256 tiles over a 5 x 7 image, as GDAL and others write small
    // images: the tile is 64 KiB of deflated zeros around the labels.
    array_ptr labels = split_labels(mxUINT8_CLASS);
    TIFF* t = TIFFOpen(path("small_in_big_tile.tif").c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 7);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 5);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 256);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
    std::vector<unsigned char> tile(std::size_t{256} * 256, 0);
    const auto* pixels = static_cast<const unsigned char*>(mxGetData(labels.get()));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) tile[y * 256 + x] = pixels[x * 5 + y];  // column-major
    }
    ASSERT_GT(TIFFWriteEncodedTile(t, 0, tile.data(), static_cast<tmsize_t>(tile.size())), 0);
    TIFFClose(t);

    EXPECT_TRUE(test::same_array(image_files::read_array(path("small_in_big_tile.tif")).get(), labels.get()));
    const run_result r = labelmex("fragment-merge " + path("small_in_big_tile.tif") + " -o " + path("out.tif"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(test::elements(image_files::read_array(path("out.tif")).get()),
              test::elements(repaired_directly(labels.get()).get()));
    // The tile's 65536 pixels count against the ceiling, as the image's would.
    const run_result capped =
        labelmex("fragment-merge " + path("small_in_big_tile.tif") + " -o " + path("capped.tif") + " --max-pixels 65535");
    EXPECT_EQ(capped.status, 1);
    EXPECT_TRUE(has(capped, "tiles of 256 x 256 pixels of 8 bits too large (at most 65535 pixels; see --max-pixels)")) << capped.output;
}

TEST_F(Labelmex, AnythingButARegularFileIsRefusedRatherThanWaitedOn)
{
    ASSERT_EQ(mkfifo(path("pipe.tif").c_str(), 0600), 0);
    const run_result r = labelmex("fragment-merge " + path("pipe.tif") + " -o " + path("out.tif"), "timeout 20 ");
    EXPECT_EQ(r.status, 1) << "124 means the command waited on the pipe";
    EXPECT_TRUE(has(r, "not a regular file")) << r.output;
    fs::create_symlink("/dev/zero", path("zero.tif"));
    const run_result device = labelmex("fragment-merge " + path("zero.tif") + " -o " + path("out.tif"), "timeout 20 ");
    EXPECT_EQ(device.status, 1) << "124 means the command read the device without end";
    EXPECT_TRUE(has(device, "not a regular file")) << device.output;
}

// A sub-element of a .mat matrix in the long form, padded to 8 bytes, whose
// tag may declare another length than the data it holds.
std::string mat_element(uint32_t type, const std::string& data, uint64_t declared = UINT64_MAX)
{
    std::string e = le32(type) + le32(static_cast<uint32_t>(declared == UINT64_MAX ? data.size() : declared)) + data;
    e.resize((e.size() + 7) / 8 * 8, '\0');
    return e;
}

// The small form, for 1 to 4 bytes of data, as MATLAB and Octave write short ones.
std::string small_mat_element(uint32_t type, const std::string& data)
{
    std::string padded = data;
    padded.resize(4, '\0');
    return le32(type | static_cast<uint32_t>(data.size()) << 16) + padded;
}

// A matrix element: flags (class and flag bits), dimensions, a name, then
// `rest` (the data, or the matrices of a cell), declaring `extra` bytes more
// than it holds.
std::string mat_matrix(uint32_t flags, const std::vector<uint32_t>& dims, const std::string& name, const std::string& rest,
                       uint32_t extra = 0)
{
    std::string d;
    for (uint32_t n : dims) d += le32(n);
    const std::string body = mat_element(6, le32(flags) + le32(0)) + mat_element(5, d) +
                             (name.size() <= 4 ? small_mat_element(1, name) : mat_element(1, name)) + rest;
    return le32(14) + le32(static_cast<uint32_t>(body.size()) + extra) + body;
}

// `element` deflated, in a compressed element as -v7 files hold each variable.
std::string mat_compressed(const std::string& element)
{
    uLongf size = compressBound(static_cast<uLong>(element.size()));
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(&z[0]), &size, reinterpret_cast<const Bytef*>(element.data()), element.size());
    z.resize(size);
    return le32(15) + le32(static_cast<uint32_t>(z.size())) + z;
}

std::string uint8_bytes(const mxArray* a) { return std::string(static_cast<const char*>(mxGetData(a)), mxGetM(a) * mxGetN(a)); }

TEST_F(Labelmex, SubElementsThatDeclareMoreThanTheirVariableHoldsAreRefusedBeforeMatioReadsThem)
{
    const uint32_t logical = 0x200;
    const std::string one_double = mat_element(9, std::string(8, '\0'));
    // A char array flagged logical, whose data declares 4.2 GB and holds
    // 10 bytes: matio read it as a char array and asked calloc for the
    // length sign-extended (200 bytes in all).
    const std::string lying_chars = mat_header() + mat_matrix(4 | logical, {1, 10}, "a", mat_element(16, "0123456789", 0xfa000000));
    ASSERT_EQ(lying_chars.size(), 200u);
    write_bytes(path("chars.mat"), lying_chars);
    // A compressed cell before the variable read: matio inflates the
    // headers of its entries on the way, and took this one's name length
    // (4.2 GB) for a size.
    std::string entry = mat_matrix(6, {1, 1}, "entry", one_double);
    entry.replace(8 + 16 + 16 + 4, 4, le32(0xfa000000));  // the name's length
    write_bytes(path("cell.mat"), mat_header() + mat_compressed(mat_matrix(1, {1, 1}, "c", entry)) +
                                      mat_compressed(mat_matrix(6, {1, 1}, "b", one_double)));
    // An honest char array with the logical flag is still a char array.
    write_bytes(path("flagged.mat"), mat_header() + mat_matrix(4 | logical, {1, 2}, "a", small_mat_element(16, "ab")));
    const auto merge = [&](const std::string& input) { return "fragment-merge " + path(input) + " -o " + path("out.tif"); };
    expect_refused({
        {merge("chars.mat"), path("chars.mat") + ": truncated or damaged .mat file (data runs past its variable)"},
        {merge("cell.mat:b"), path("cell.mat") + ": truncated or damaged .mat file (data runs past its variable)"},
        {merge("flagged.mat"), path("flagged.mat") + ":a: a char array, not a numeric image"},
    });
}

TEST_F(Labelmex, OctavesShortCharArraysDeclaringMoreThanTheyHoldAreRead)
{
    // Octave 7's save -v7 of a 2 x 2 char array: its 4 bytes of data in the
    // small form, the matrix declaring 4 bytes more than it holds (its
    // compressed stream inflates to 48 bytes after the tag, which says 52).
    array_ptr labels = split_labels(mxUINT8_CLASS);
    const std::string chars = mat_compressed(mat_matrix(4, {2, 2}, "s", small_mat_element(16, "acbd"), 4));
    const std::string image = mat_compressed(mat_matrix(9, {5, 7}, "x", mat_element(2, uint8_bytes(labels.get()))));
    write_bytes(path("octave.mat"), mat_header() + chars + image);
    const run_result r = labelmex("fragment-merge " + path("octave.mat:x") + " -o " + path("out.tif"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(test::elements(image_files::read_array(path("out.tif")).get()),
              test::elements(repaired_directly(labels.get()).get()));
    const run_result s = labelmex("fragment-merge " + path("octave.mat:s") + " -o " + path("s.tif"));
    EXPECT_TRUE(has(s, path("octave.mat") + ":s: a char array, not a numeric image")) << s.output;
    // In a cell, {['ab'; 'cd'], 7}: the cell declares the 4 bytes too, and
    // its next entry follows the char array's data, not its declared end
    // (scipy and matio read it so; Octave 7 cannot load it back).
    const std::string entries = mat_matrix(4, {2, 2}, "", small_mat_element(16, "acbd"), 4) +
                                mat_matrix(6, {1, 1}, "", mat_element(9, std::string("\0\0\0\0\0\0\x1c\x40", 8)));
    write_bytes(path("cell.mat"), mat_header() + mat_compressed(mat_matrix(1, {1, 2}, "c", entries, 4)) + image);
    const run_result cell = labelmex("fragment-merge " + path("cell.mat:x") + " -o " + path("cell.tif"));
    EXPECT_EQ(cell.status, 0) << cell.output;
    // Beyond what padding could be, a short stream is still damaged.
    write_bytes(path("short.mat"), mat_header() + mat_compressed(mat_matrix(4, {2, 2}, "s", small_mat_element(16, "acbd"), 8)) + image);
    const run_result short_stream = labelmex("fragment-merge " + path("short.mat:x") + " -o " + path("short.tif"));
    EXPECT_EQ(short_stream.status, 1);
    EXPECT_TRUE(has(short_stream, "truncated or damaged .mat file (compressed variable shorter than declared)")) << short_stream.output;
}

TEST_F(Labelmex, TrailingDimensionsOfOneOfAMatVariableDoNotCount)
{
    // numpy's 5 x 7 x 1 (scipy keeps the 1): a 2-D image, as for the plug-ins.
    array_ptr labels = split_labels(mxUINT8_CLASS);
    const std::string pixels = uint8_bytes(labels.get());
    write_bytes(path("571.mat"), mat_header() + mat_matrix(9, {5, 7, 1}, "x", mat_element(2, pixels)));
    write_bytes(path("5711.mat"), mat_header() + mat_matrix(9, {5, 7, 1, 1}, "x", mat_element(2, pixels)));
    write_bytes(path("5721.mat"), mat_header() + mat_matrix(9, {5, 7, 2, 1}, "x", mat_element(2, pixels + pixels)));
    for (const char* name : {"571.mat", "5711.mat"}) {
        const run_result flat = labelmex("fragment-merge " + path(name) + " -o " + path("flat.tif"));
        ASSERT_EQ(flat.status, 0) << name << ": " << flat.output;
        EXPECT_EQ(test::elements(image_files::read_array(path("flat.tif")).get()),
                  test::elements(repaired_directly(labels.get()).get())) << name;
    }
    const run_result pages = labelmex("fragment-merge " + path("5721.mat") + " -o " + path("pages.tif"));
    EXPECT_EQ(pages.status, 1);
    EXPECT_TRUE(has(pages, "5721.mat:x: the label image is 5 x 7 x 2, not 2-D (")) << pages.output;
    EXPECT_EQ(labelmex("fragment-merge " + path("5721.mat") + " --each-page -o " + path("pages.tif")).status, 0);
    image_files::read_options all;
    all.each_page = true;
    EXPECT_EQ(image_files::read_pages(path("pages.tif"), all).size(), 2u);
}

// A one-strip TIFF of 8-bit grey pixels written by libtiff with `compression`.
void write_compressed_tiff(const std::string& file, const mxArray* labels, uint16_t compression)
{
    TIFF* t = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(t, nullptr);
    const auto rows = static_cast<uint32_t>(mxGetM(labels)), cols = static_cast<uint32_t>(mxGetN(labels));
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, cols);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
    std::vector<unsigned char> row(cols);
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < cols; ++x) row[x] = static_cast<const unsigned char*>(mxGetData(labels))[x * rows + y];
        ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
    }
    TIFFClose(t);
}

TEST_F(Labelmex, LossyCompressedTiffsAreRefusedAsLabelsMarkersAndMasks)
{
    // Labels 1 to 9 at random: JPEG changes most of them.
    array_ptr labels = embedded_host::create_array(mxUINT8_CLASS, 64, 64);
    std::mt19937 rng(12);
    for (int k = 0; k < 64 * 64; ++k) static_cast<uint8_t*>(mxGetData(labels.get()))[k] = static_cast<uint8_t>(1 + rng() % 9);
    image_files::write_array(path("markers.tif"), labels.get(), "");
    struct row {
        std::string file;
        std::string scheme;
    };
    std::vector<row> rows;
    if (TIFFIsCODECConfigured(COMPRESSION_JPEG)) {
        write_compressed_tiff(path("jpeg.tif"), labels.get(), COMPRESSION_JPEG);
        rows.push_back({path("jpeg.tif"), "JPEG"});
    }
    // The others by their tag alone: whether libtiff decodes them or not,
    // they are refused before a byte of data is read.
    const std::vector<std::pair<uint16_t, std::string>> schemes = {
        {COMPRESSION_OJPEG, "old-style JPEG"}, {COMPRESSION_WEBP, "WebP"}, {COMPRESSION_LERC, "LERC"},
        {COMPRESSION_JXL, "JPEG XL"},          {COMPRESSION_JP2000, "JPEG 2000"}};
    for (const auto& [code, name] : schemes) {
        std::string t = tiff_header(16, 16) + std::string(256, '\x01');
        t[10 + 3 * 12 + 8] = static_cast<char>(code & 0xff);  // the compression tag's value
        t[10 + 3 * 12 + 9] = static_cast<char>(code >> 8);
        rows.push_back({path("c" + std::to_string(code) + ".tif"), name});
        write_bytes(rows.back().file, t);
    }
    std::vector<refusal> refusals;
    for (const row& r : rows) {
        const std::string reason = r.file + ": lossy compression (" + r.scheme +
                                   ") changes label values; save without compression or with deflate or LZW";
        for (const std::string& command : {"fragment-merge " + r.file, "marker-flood " + r.file + " " + path("markers.tif"),
                                           "marker-flood " + path("markers.tif") + " " + r.file}) {
            refusals.push_back({command + " -o " + path("out.tif"), reason});
        }
    }
    expect_refused(refusals);
}

// `png` with the chunks of `before` inserted ahead of its image data and
// those of `after` behind it: each chunk as its type and data, given a CRC.
std::string with_chunks(const std::string& png, const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto chunk = [&](const std::string& type_and_data) {
        const auto* p = reinterpret_cast<const Bytef*>(type_and_data.data());
        return be32(static_cast<uint32_t>(type_and_data.size() - 4)) + type_and_data +
               be32(static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(type_and_data.size()))));
    };
    const std::size_t idat = png.find("IDAT") - 4, iend = png.find("IEND") - 4;
    std::string out = png.substr(0, idat);
    for (const std::string& c : before) out += chunk(c);
    out += png.substr(idat, iend - idat);
    for (const std::string& c : after) out += chunk(c);
    return out + png.substr(iend);
}

TEST_F(Labelmex, AnAnimatedPngOfSeveralFramesIsRefusedLikeATiffOfSeveralPages)
{
    array_ptr labels = split_labels(mxUINT8_CLASS);
    image_files::write_array(path("plain.png"), labels.get(), "");
    const std::string plain = read_bytes(path("plain.png"));
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // Animation control (frames, plays), and a frame control for the whole
    // image (sequence number, size, offset, delay, disposal, blending).
    auto actl = [&](uint32_t frames) { return "acTL" + be32(frames) + be32(0); };
    auto fctl = [&](uint32_t sequence) { return "fcTL" + be32(sequence) + be32(7) + be32(5) + be32(0) + be32(0) + std::string(6, '\0'); };
    const std::string idat = plain.substr(plain.find("IDAT") + 4, plain.find("IEND") - plain.find("IDAT") - 12);
    write_bytes(path("two.png"), with_chunks(plain, {actl(2), fctl(0)}, {fctl(1), "fdAT" + be32(2) + idat}));
    write_bytes(path("one.png"), with_chunks(plain, {actl(1), fctl(0)}, {}));
    write_bytes(path("beside.png"), with_chunks(plain, {actl(1)}, {fctl(0), "fdAT" + be32(1) + idat}));
    struct row {
        std::string file;
        std::string message;  // empty: read as the plain image
    };
    const std::vector<row> rows = {
        {path("two.png"), path("two.png") + ": an animated PNG of 2 frames; a label image is one 2-D frame"},
        {path("one.png"), ""},
        {path("beside.png"), path("beside.png") + ": an animated PNG of 1 frame besides its default image"},
    };
    for (const row& r : rows) {
        const run_result result = labelmex("fragment-merge " + r.file + " -o " + path("out.tif"));
        if (r.message.empty()) {
            ASSERT_EQ(result.status, 0) << r.file << ": " << result.output;
            EXPECT_EQ(test::elements(image_files::read_array(path("out.tif")).get()),
                      test::elements(repaired_directly(labels.get()).get()));
            fs::remove(path("out.tif"));
        } else {
            EXPECT_EQ(result.status, 1) << r.file << ": " << result.output;
            EXPECT_TRUE(has(result, r.message)) << r.file << ": " << result.output;
            EXPECT_FALSE(fs::exists(path("out.tif"))) << r.file;
        }
    }
}

TEST_F(Labelmex, FaxDataDeclaringMoreRowsThanTheFileCanHoldIsRefusedBeforeDecoding)
{
    // 134,217,728 rows of 8 pixels from 2 bytes of CCITT RLE: the decoder
    // went on over nothing through the first 16 MiB, an error a row, for
    // 3 s (11 s under the sanitizers).
    std::string strip = tiff_header(8, 1u << 27, 1);
    strip[10 + 3 * 12 + 8] = 2;                      // compression: CCITT modified Huffman RLE
    strip[10 + 8 * 12 + 8] = 2;                      // strip byte count
    for (int k = 1; k < 4; ++k) strip[10 + 8 * 12 + 8 + k] = 0;
    write_bytes(path("strip.tif"), strip + std::string("\x00\xff", 2));
    // The same in one tile of 2^20 rows over a 16 x 16 image.
    write_bytes(path("tile.tif"), tiled_tiff(16, 16, 1, 2, 16, 1u << 20, std::string("\x00\xff", 2)));
    const auto merge = [&](const std::string& name) { return "fragment-merge " + path(name) + " -o " + path("out.tif"); };
    expect_refused({
        {merge("strip.tif"), path("strip.tif") + ": declares 134217728 rows of fax-compressed data, more than the file's 202 bytes can hold"},
        {merge("tile.tif"), path("tile.tif") + ": declares 1048576 rows of fax-compressed data, more than the file's 202 bytes can hold"},
    });

    // Real fax masks pass, the tallest blank one included: Group 4 codes an
    // all-white row in one bit, as many rows as the bound allows.
    for (const uint16_t scheme : {uint16_t{COMPRESSION_CCITTFAX3}, uint16_t{COMPRESSION_CCITTFAX4}}) {
        for (const bool blank : {true, false}) {
            const uint32_t height = 40000, width = 16;
            TIFF* t = TIFFOpen(path("mask.tif").c_str(), "w");
            ASSERT_NE(t, nullptr);
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(t, TIFFTAG_COMPRESSION, scheme);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
            array_ptr expected = embedded_host::create_array(mxUINT8_CLASS, height, width);
            auto* e = static_cast<uint8_t*>(mxGetData(expected.get()));
            for (uint32_t y = 0; y < height; ++y) {
                unsigned char row[2] = {0, 0};
                if (!blank && y % 100 < 30) row[0] = 0x3c;  // pixels 2 to 5 of a band
                for (uint32_t x = 0; x < width; ++x) e[x * height + y] = (row[x / 8] >> (7 - x % 8)) & 1;
                ASSERT_GE(TIFFWriteScanline(t, row, y, 0), 0);
            }
            TIFFClose(t);
            const auto size = fs::file_size(path("mask.tif"));
            if (blank && scheme == COMPRESSION_CCITTFAX4) {
                EXPECT_LT(size, height / 8 + 400) << "not the tightest case";
            }
            EXPECT_TRUE(test::same_array(image_files::read_array(path("mask.tif")).get(), expected.get()))
                << "scheme " << scheme << (blank ? ", blank" : "");
        }
    }
}

}  // namespace
