"""What the command's results keep of an input's calibration and description,
read back with tifffile as Fiji's and Python's users read them: ImageJ
hyperstacks and OME-TIFF files made by tifffile, PNGs with a pixel size, and
the command's own plain TIFFs, which must stay plain.

CTest passes the command as LABELMEX_COMMAND."""

import os
import subprocess
import xml.etree.ElementTree as ElementTree

import numpy as np
import pytest
import tifffile
from PIL import Image

COMMAND = os.environ["LABELMEX_COMMAND"]
PIXEL_UM = 0.325  # a 20x objective's pixel
OME = "{http://www.openmicroscopy.org/Schemas/OME/2016-06}"


def run(*args):
    done = subprocess.run([COMMAND, *map(str, args)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done


def nuclei(seed, shape=(48, 64)):
    """uint16 labels like a tiled segmentation's: round nuclei, two cut by a
    tile border at column 32 with one id on both halves (a gap between the
    halves), and one id reused far apart."""
    rng = np.random.default_rng(seed)
    labels = np.zeros(shape, np.uint16)
    rows, cols = np.indices(shape)
    for k, (r, c) in enumerate([(10, 10), (12, 32), (30, 32), (36, 50), (40, 12), (10, 54)], start=1):
        r, c = r + rng.integers(-2, 3), c
        labels[(rows - r) ** 2 + (cols - c) ** 2 <= 25 + rng.integers(0, 12)] = k
    labels[:, 32] = 0  # the tile border
    labels[labels == 6] = 1  # the id of the first nucleus, reused in the far corner
    return labels


def page_tags(path):
    """Each page's resolution tags and description (tifffile reads the pages
    after the first as frames, without tags, unless told otherwise)."""
    with tifffile.TiffFile(path) as tif:
        tif.pages.useframes = False
        return [{name: p.tags[name].value for name in ("XResolution", "YResolution", "ResolutionUnit",
                                                       "ImageDescription") if name in p.tags} for p in tif.pages]


def tags(path):
    return page_tags(path)[0]


def per_unit(rational):
    return rational[0] / rational[1]


def plain_result(tmp_path, stack, *options):
    """The command's result for the same pages from a TIFF that carries nothing."""
    plain = tmp_path / "plain_input.tif"
    tifffile.imwrite(plain, stack, photometric="minisblack", metadata=None, resolution=None)
    run("fragment-merge", plain, "-o", tmp_path / "plain_output.tif", *options)
    return tifffile.imread(tmp_path / "plain_output.tif")


IMAGEJ_STACKS = [
    # axes, shape, ImageJ's counts
    ("TYX", (3, 48, 64), {"images": 3, "frames": 3}),
    ("ZYX", (4, 48, 64), {"images": 4, "slices": 4}),
    ("TZYX", (2, 3, 48, 64), {"images": 6, "frames": 2, "slices": 3}),
    ("CYX", (2, 48, 64), {"images": 2, "channels": 2}),
    ("YX", (48, 64), {}),
]


@pytest.mark.parametrize("axes, shape, counts", IMAGEJ_STACKS, ids=[s[0] for s in IMAGEJ_STACKS])
def test_imagej_stacks_come_back_as_the_same_hyperstack_with_their_calibration(tmp_path, axes, shape, counts):
    pages = int(np.prod(shape[:-2]))
    stack = np.stack([nuclei(k) for k in range(pages)]).reshape(shape)
    metadata = {"axes": axes, "unit": "um", "spacing": 2.5, "finterval": 5.0, "min": 0, "max": 6}
    tifffile.imwrite(tmp_path / "in.tif", stack, imagej=True, resolution=(1 / PIXEL_UM, 1 / PIXEL_UM),
                     metadata=metadata)
    each_page = ["--each-page"] if pages > 1 else []
    run("fragment-merge", tmp_path / "in.tif", "-o", tmp_path / "out.tif", *each_page)

    with tifffile.TiffFile(tmp_path / "out.tif") as tif:
        assert tif.is_imagej
        assert tif.series[0].axes == axes
        assert tif.series[0].shape == shape
        out = tif.asarray()
        kept = tif.imagej_metadata
    for key, value in {"unit": "um", "spacing": 2.5, "finterval": 5.0, "min": 0, "max": 6, **counts}.items():
        assert kept.get(key) == value, (key, kept)
    for k, page in enumerate(page_tags(tmp_path / "out.tif")):
        assert per_unit(page["XResolution"]) == pytest.approx(1 / PIXEL_UM, rel=1e-7), k
        assert per_unit(page["YResolution"]) == pytest.approx(1 / PIXEL_UM, rel=1e-7), k
        assert page["ResolutionUnit"] == tifffile.RESUNIT.NONE, k
    np.testing.assert_array_equal(out, plain_result(tmp_path, stack, *each_page).reshape(shape))


def test_ome_tiff_keeps_its_description_with_the_type_of_the_result(tmp_path):
    # Labels saved as float32 by an analysis in numpy come back as uint16
    # (or the class --type names); the description must say so.
    stack = np.stack([nuclei(k) for k in range(6)]).reshape(2, 3, 48, 64).astype(np.float32)
    tifffile.imwrite(tmp_path / "in.ome.tif", stack, ome=True, resolution=(1 / PIXEL_UM, 1 / PIXEL_UM),
                     metadata={"axes": "TZYX", "PhysicalSizeX": PIXEL_UM, "PhysicalSizeXUnit": "µm",
                               "PhysicalSizeY": PIXEL_UM, "PhysicalSizeYUnit": "µm", "PhysicalSizeZ": 2.5,
                               "TimeIncrement": 5.0, "Channel": {"Name": ["nuclei"]}})
    with tifffile.TiffFile(tmp_path / "in.ome.tif") as tif:
        input_uuid = ElementTree.fromstring(tif.ome_metadata).get("UUID")
    for options, dtype, ome_type in [([], np.uint16, "uint16"), (["--type", "int32"], np.int32, "int32")]:
        out = tmp_path / "out.ome.tif"
        run("fragment-merge", tmp_path / "in.ome.tif", "-o", out, "--each-page", *options)
        with tifffile.TiffFile(out) as tif:
            assert tif.is_ome
            assert tif.series[0].axes == "TZYX"
            assert tif.series[0].shape == (2, 3, 48, 64)
            assert tif.series[0].dtype == dtype
            root = ElementTree.fromstring(tif.ome_metadata)
        pixels = root.find(f"{OME}Image/{OME}Pixels")
        assert pixels.get("Type") == ome_type
        for name, value in {"SizeT": "2", "SizeZ": "3", "SizeC": "1", "SizeX": "64", "SizeY": "48",
                            "PhysicalSizeX": str(PIXEL_UM), "PhysicalSizeXUnit": "µm", "PhysicalSizeZ": "2.5",
                            "TimeIncrement": "5.0"}.items():
            assert pixels.get(name) == value, name
        assert pixels.find(f"{OME}Channel").get("Name") == "nuclei"
        assert root.get("UUID") not in (None, input_uuid), "a new file needs a UUID of its own"
        first = tags(out)
        assert per_unit(first["XResolution"]) == pytest.approx(1 / PIXEL_UM, rel=1e-7)
        assert first["ResolutionUnit"] == tifffile.RESUNIT.INCH, "tifffile's unit, kept as written"


def test_the_commands_own_plain_tiffs_stay_plain(tmp_path):
    run("demo", tmp_path / "demo")
    run("fragment-merge", tmp_path / "demo/labels.tif", "-o", tmp_path / "repaired.tif")
    run("marker-flood", tmp_path / "demo/markers.tif", tmp_path / "demo/mask.png", "-o", tmp_path / "grown.tif",
        "--distance", tmp_path / "distance.tif")
    for name in ("demo/labels.tif", "repaired.tif", "grown.tif", "distance.tif"):
        assert tags(tmp_path / name) == {}, name
    run("fragment-merge", tmp_path / "demo/labels.tif", "-o", tmp_path / "repaired.png")
    assert "dpi" not in Image.open(tmp_path / "repaired.png").info


def test_marker_flood_results_take_the_markers_calibration_or_else_the_masks(tmp_path):
    labels = nuclei(1)
    markers = np.zeros_like(labels)
    for k in range(1, 6):
        rows, cols = np.nonzero(labels == k)
        markers[rows[len(rows) // 2], cols[len(cols) // 2]] = k
    mask = (labels > 0).astype(np.uint8) * 255
    calibration = {"unit": "um", "spacing": 2.5, "min": 0, "max": 5}
    tifffile.imwrite(tmp_path / "markers.tif", markers, imagej=True, resolution=(1 / PIXEL_UM, 1 / PIXEL_UM),
                     metadata=calibration)
    Image.fromarray(mask).save(tmp_path / "mask.png")
    run("marker-flood", tmp_path / "markers.tif", tmp_path / "mask.png", "-o", tmp_path / "grown.tif",
        "--distance", tmp_path / "distance.tif")
    with tifffile.TiffFile(tmp_path / "grown.tif") as tif:
        assert {k: tif.imagej_metadata.get(k) for k in calibration} == calibration
    with tifffile.TiffFile(tmp_path / "distance.tif") as tif:
        kept = tif.imagej_metadata
        assert tif.series[0].dtype == np.float32
    assert (kept.get("unit"), kept.get("spacing")) == ("um", 2.5)
    assert "min" not in kept and "max" not in kept, "the markers' display range is no distance's"
    for name in ("grown.tif", "distance.tif"):
        assert per_unit(tags(tmp_path / name)["XResolution"]) == pytest.approx(1 / PIXEL_UM, rel=1e-7), name

    # Markers from a file with no calibration (a PNG from a detector, say)
    # take the mask's, which has the same size.
    Image.fromarray(markers.astype(np.uint8)).save(tmp_path / "markers.png")
    tifffile.imwrite(tmp_path / "mask.tif", mask, imagej=True, resolution=(1 / PIXEL_UM, 1 / PIXEL_UM),
                     metadata={"unit": "um"})
    run("marker-flood", tmp_path / "markers.png", tmp_path / "mask.tif", "-o", tmp_path / "grown_from_png.tif")
    with tifffile.TiffFile(tmp_path / "grown_from_png.tif") as tif:
        assert tif.imagej_metadata.get("unit") == "um"
    assert per_unit(tags(tmp_path / "grown_from_png.tif")["XResolution"]) == pytest.approx(1 / PIXEL_UM, rel=1e-7)


def test_a_pixel_size_in_a_unit_of_length_goes_between_png_and_tiff(tmp_path):
    labels = nuclei(2).astype(np.uint8)
    # PNG keeps pixels per metre; Pillow speaks of dots per inch.
    Image.fromarray(labels).save(tmp_path / "in.png", dpi=(300, 150))
    run("fragment-merge", tmp_path / "in.png", "-o", tmp_path / "from_png.tif")
    got = tags(tmp_path / "from_png.tif")
    assert got["ResolutionUnit"] == tifffile.RESUNIT.CENTIMETER
    assert per_unit(got["XResolution"]) == pytest.approx(round(300 / 0.0254) / 100, rel=1e-6)
    assert per_unit(got["YResolution"]) == pytest.approx(round(150 / 0.0254) / 100, rel=1e-6)
    run("fragment-merge", tmp_path / "in.png", "-o", tmp_path / "from_png.png")
    assert Image.open(tmp_path / "from_png.png").info["dpi"] == pytest.approx((300, 150), rel=1e-4)

    # ImageJ's micrometres (ResolutionUnit none, unit=um) become metres in pHYs.
    tifffile.imwrite(tmp_path / "in.tif", labels, imagej=True, resolution=(1 / PIXEL_UM, 1 / PIXEL_UM),
                     metadata={"unit": "um"})
    run("fragment-merge", tmp_path / "in.tif", "-o", tmp_path / "from_imagej.png")
    dpi = Image.open(tmp_path / "from_imagej.png").info["dpi"]
    assert dpi == pytest.approx((0.0254 / (PIXEL_UM * 1e-6),) * 2, rel=1e-6)

    # A resolution of no unit is a ratio: a PNG cannot carry it as a size.
    tifffile.imwrite(tmp_path / "ratio.tif", labels, resolution=(2, 1), resolutionunit="NONE")
    run("fragment-merge", tmp_path / "ratio.tif", "-o", tmp_path / "from_ratio.png")
    assert "dpi" not in Image.open(tmp_path / "from_ratio.png").info
