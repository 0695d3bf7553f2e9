// The ImageJ and OME-XML descriptions an input TIFF carries, as they are
// fitted to a result: kept where they stay true, changed where the result
// differs (its pixel type, its name, its page count), left out where they
// would describe some other file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagej_description.h"
#include "ome_description.h"

namespace {

namespace imagej = labelmex::files::imagej_description;
namespace ome = labelmex::files::ome_description;

// The rule under test is that `images` must equal the page count for the shape lines to survive. A
// mismatch drops `channels`, `slices`, `frames` and `hyperstack`, while the unit, spacing and
// frame interval stay because they hold for a single page too.
TEST(ImagejDescription, KeepsTheStackShapeOnlyWhenItCountsThePages)
{
    // There is no line feed at the end here, unlike `single`, so the rows also pin down that
    // fitting neither adds nor removes a final one.
    const std::string t_stack = "ImageJ=1.11a\nimages=2\nframes=2\nhyperstack=true\nunit=um\nfinterval=5.0";
    const std::string single = "ImageJ=1.53t\nunit=micron\n";  // ImageJ's own end in a line feed
    struct row {
        std::string description;
        std::size_t pages;
        std::string fitted;
    };
    // Two pages match `images=2` and the text comes back unchanged. Three pages give `images=3`
    // without `frames` or `hyperstack`, and one page drops `images` as well. `single` names no
    // count, so two pages insert `images=2` right after the version line. A count that is no
    // number (`two`) is treated as a mismatch, and text that is not ImageJ's gives an empty
    // string.
    const std::vector<row> rows = {
        {t_stack, 2, t_stack},
        {t_stack, 1, "ImageJ=1.11a\nunit=um\nfinterval=5.0"},
        {t_stack, 3, "ImageJ=1.11a\nimages=3\nunit=um\nfinterval=5.0"},
        {"ImageJ=1.11a\nimages=6\nchannels=3\nslices=2\nunit=um", 6,
         "ImageJ=1.11a\nimages=6\nchannels=3\nslices=2\nunit=um"},
        {"ImageJ=1.11a\nimages=6\nchannels=3\nslices=2\nspacing=0.5", 2, "ImageJ=1.11a\nimages=2\nspacing=0.5"},
        {single, 1, single},
        {single, 2, "ImageJ=1.53t\nimages=2\nunit=micron\n"},
        {"ImageJ=1.11a\nimages=two\nunit=um", 1, "ImageJ=1.11a\nunit=um"},
        {"{\"shape\": [4, 5]}", 1, ""},
        {"", 1, ""},
    };
    for (const row& r : rows)
        EXPECT_EQ(imagej::fitted(r.description, r.pages), r.fitted) << r.description << " / " << r.pages;
}

TEST(ImagejDescription, NewValuesLoseTheDisplayRangeAndValueCalibrationOnly)
{
    // Shape and spatial scale outlive a change of pixel values, but `min`, `max`, the `cf`, `c0`,
    // `c1` calibration, `vunit` and `zeroclip` describe the old values and must go.
    EXPECT_EQ(imagej::without_value_keys("ImageJ=1.11a\nimages=2\nchannels=2\nmin=0\nmax=4\ncf=0\nc0=-32768.0\nc1=1.0\n"
                                         "vunit=Gray Value\nzeroclip=false\nunit=um\nspacing=2.0\n"),
              "ImageJ=1.11a\nimages=2\nchannels=2\nunit=um\nspacing=2.0\n");
    // The foreign first line decides: the whole text is discarded, not just its `min` line.
    EXPECT_EQ(imagej::without_value_keys("not ImageJ's\nmin=0"), "");
}

TEST(ImagejDescription, UnitsOfLengthInMetres)
{
    struct row {
        const char* unit_line;
        double metres;
    };
    // The micro sign comes in two spellings: a literal backslash followed by u00B5, and the two
    // UTF-8 bytes. Zero stands for no usable length, whether the unit is no length or no unit line
    // exists.
    const std::vector<row> rows = {
        {"unit=um", 1e-6}, {"unit=micron", 1e-6}, {"unit=\\u00B5m", 1e-6}, {"unit=\xc2\xb5m", 1e-6},
        {"unit=nm", 1e-9}, {"unit=mm", 1e-3},     {"unit=cm", 1e-2},       {"unit=inch", 0.0254},
        {"unit=pixel", 0}, {"unit=sec", 0},       {"spacing=1", 0},
    };
    for (const row& r : rows) {
        EXPECT_DOUBLE_EQ(imagej::metres_per_unit(std::string("ImageJ=1.11a\n") + r.unit_line), r.metres) << r.unit_line;
    }
    EXPECT_EQ(imagej::metres_per_unit("unit=um"), 0) << "not an ImageJ description";
}

// An OME document as tifffile writes one for `images` (SizeZ, SizeT, SizeC
// each), with `tiff_data` inside each Pixels element.
std::string ome_document(const std::vector<std::string>& images, const std::string& tiff_data = "<TiffData/>",
                         const std::string& root_extra = "")
{
    // This UUID is repeated in `own` further down, which is how that block refers to the document
    // itself. Change both together.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\" "
        "UUID=\"urn:uuid:24d08a8a-ffcb-11f1-8664-02fc00000001\" Creator=\"tifffile.py 2023.2.3\">";
    // Each entry of `images` is pasted in as raw attributes, so it must carry its own quotes. An
    // empty list leaves a root holding only `root_extra`.
    for (std::size_t k = 0; k < images.size(); ++k) {
        xml += "<Image ID=\"Image:" + std::to_string(k) + "\"><Pixels ID=\"Pixels:" + std::to_string(k) +
               "\" DimensionOrder=\"XYCZT\" Type=\"float\" SizeX=\"5\" SizeY=\"4\" " + images[k] +
               " PhysicalSizeX=\"0.325\" PhysicalSizeXUnit=\"\xc2\xb5m\"><Channel ID=\"Channel:0\" "
               "SamplesPerPixel=\"1\" Name=\"nuclei &amp; cytoplasm\"/>" +
               tiff_data + "</Pixels></Image>";
    }
    return xml + root_extra + "</OME>";
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(OmeDescription, TellsOmeDocumentsFromOtherDescriptions)
{
    EXPECT_TRUE(ome::is_ome(ome_document({"SizeZ=\"1\" SizeT=\"1\" SizeC=\"1\""})));
    // Leading blanks and a namespace prefix on the root element must not hide an OME document.
    EXPECT_TRUE(ome::is_ome("  <ome:OME xmlns:ome=\"x\"></ome:OME>\n"));
    EXPECT_FALSE(ome::is_ome("ImageJ=1.11a\nimages=2"));
    EXPECT_FALSE(ome::is_ome("{\"shape\": [4, 5]}"));
    EXPECT_FALSE(ome::is_ome(""));
}

TEST(OmeDescription, TheResultsPixelTypeAndIdentityTheRestKept)
{
    // 3 x 2 x 1 makes 6 planes, matching the 6 pages passed below; any other count would give an
    // empty result. The float type, 32 bits and big-endian flag all differ from what is expected,
    // so an untouched attribute fails the test.
    const std::string xml =
        ome_document({"SizeZ=\"3\" SizeT=\"2\" SizeC=\"1\" SignificantBits=\"32\" BigEndian=\"true\""});
    const std::string out = ome::fitted(xml, mxUINT16_CLASS, 6, "labels.ome.tif");
    EXPECT_TRUE(has(out, "Type=\"uint16\"")) << out;
    EXPECT_TRUE(has(out, "SignificantBits=\"16\"")) << out;
    // The expected value holds on a little-endian machine.
    EXPECT_TRUE(has(out, "BigEndian=\"false\"")) << "libtiff writes in the machine's order: " << out;
    for (const char* kept : {"SizeZ=\"3\"", "SizeT=\"2\"", "SizeC=\"1\"", "DimensionOrder=\"XYCZT\"",
                             "PhysicalSizeX=\"0.325\"", "PhysicalSizeXUnit=\"\xc2\xb5m\"", "nuclei &amp; cytoplasm",
                             "xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\""}) {
        EXPECT_TRUE(has(out, kept)) << kept << " in " << out;
    }
    EXPECT_FALSE(has(out, "24d08a8a-ffcb-11f1-8664-02fc00000001")) << "a new file has a UUID of its own";
    EXPECT_TRUE(ome::is_ome(out));
    // The new UUID therefore has to be reproducible from the inputs, not random or taken from the
    // clock.
    EXPECT_EQ(ome::fitted(xml, mxUINT16_CLASS, 6, "labels.ome.tif"), out) << "the same run writes the same bytes";
    EXPECT_NE(ome::fitted(xml, mxUINT16_CLASS, 6, "other.ome.tif"), out) << "another file, another UUID";

    // Every class a result may be written in, by OME's names.
    struct row {
        mxClassID class_id;
        const char* type;
    };
    for (const row& r : {row{mxLOGICAL_CLASS, "uint8"}, row{mxINT8_CLASS, "int8"}, row{mxUINT8_CLASS, "uint8"},
                         row{mxINT16_CLASS, "int16"}, row{mxINT32_CLASS, "int32"}, row{mxUINT32_CLASS, "uint32"},
                         row{mxSINGLE_CLASS, "float"}, row{mxDOUBLE_CLASS, "double"}}) {
        // The opening quote in the searched text keeps `int8` from matching inside `uint8`.
        EXPECT_TRUE(has(ome::fitted(xml, r.class_id, 6, "x.tif"), std::string("Type=\"") + r.type + "\"")) << r.type;
    }
}

TEST(OmeDescription, LeftOutWhereItWouldDescribeAnotherFile)
{
    const std::string one = "SizeZ=\"1\" SizeT=\"1\" SizeC=\"1\"";
    const std::string own =
        "<TiffData IFD=\"0\"><UUID FileName=\"in.ome.tif\">urn:uuid:24d08a8a-ffcb-11f1-8664-"
        "02fc00000001</UUID></TiffData>";
    const std::string elsewhere = "<TiffData IFD=\"0\"><UUID FileName=\"t2.ome.tif\">urn:uuid:0000</UUID></TiffData>";
    struct row {
        const char* what;
        std::string xml;
        std::size_t pages;
    };
    const std::string document = ome_document({one});
    // Inserted between the XML declaration and the root, where a DOCTYPE is legal, so the DTD
    // itself is the reason for refusal.
    const std::string dtd = "<!DOCTYPE OME [<!ENTITY a \"aaaa\">]>";
    // Planes are summed over all images: two images of one plane make 2, against 1 page. The
    // `BinaryOnly` row passes 0 pages so that its count agrees and cannot be the cause. The cut at
    // 200 characters falls inside the first Image tag.
    const std::vector<row> rows = {
        {"fewer planes than pages", ome_document({"SizeZ=\"3\" SizeT=\"2\" SizeC=\"1\""}), 5},
        {"more planes than pages", ome_document({"SizeZ=\"3\" SizeT=\"2\" SizeC=\"1\""}), 7},
        {"planes of two images against one page", ome_document({one, one}), 1},
        {"a size that is no count", ome_document({"SizeZ=\"x\" SizeT=\"1\" SizeC=\"1\""}), 1},
        {"planes in another file", ome_document({one}, elsewhere), 1},
        {"metadata of a file whose pixels are elsewhere",
         ome_document({}, "", "<BinaryOnly MetadataFile=\"m.ome\" UUID=\"u\"/>"), 0},
        {"a DTD", document.substr(0, document.find("<OME")) + dtd + document.substr(document.find("<OME")), 1},
        {"markup that does not parse", document.substr(0, 200) + "</OME>", 1},
        {"another root", "<?xml version=\"1.0\"?><Other><OME/></Other>", 1},
    };
    for (const row& r : rows) EXPECT_EQ(ome::fitted(r.xml, mxUINT16_CLASS, r.pages, "out.tif"), "") << r.what;

    // Two images of this file, one plane each, kept whole.
    EXPECT_NE(ome::fitted(ome_document({one, one}), mxUINT16_CLASS, 2, "out.tif"), "");
    // The file's own planes named by UUID: the new UUID and name stand in for the old.
    const std::string out = ome::fitted(ome_document({one}, own), mxUINT16_CLASS, 1, "out.ome.tif");
    const std::size_t root = out.find("UUID=\"urn:uuid:");
    // Must stop the test here: `npos + 6` would wrap round to 5 and the next line would quietly
    // compare the wrong text.
    ASSERT_NE(root, std::string::npos) << out;
    // Skips the 6 characters of `UUID="` and takes 45: 9 for `urn:uuid:` and 36 for the UUID.
    const std::string uuid = out.substr(root + 6, 45);
    // The root and the TiffData block must carry the same new UUID, or the planes would seem to
    // lie in another file.
    EXPECT_TRUE(has(out, "<UUID FileName=\"out.ome.tif\">" + uuid + "</UUID>")) << out;
    EXPECT_FALSE(has(out, "in.ome.tif")) << out;
}

}  // namespace
