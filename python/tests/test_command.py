"""The package and the labelmex command run the same plug-ins: equal results
on the same TIFF files, and one version."""

import re
import subprocess

import numpy as np
import tifffile

import labelmex
from label_images import markers_and_mask, split_labels


def run(command, *args):
    return subprocess.run([command, *args], capture_output=True, text=True, timeout=120)


def test_fragment_merge_equals_the_command(command, tmp_path):
    images = {f"plate_{k}.tif": split_labels(100 + k, shape=(60 + k, 80), labels=60) for k in range(6)}
    images["uint16.tif"] = split_labels(200, labels=30).astype(np.uint16)
    (tmp_path / "in").mkdir()
    for name, image in images.items():
        tifffile.imwrite(tmp_path / "in" / name, image)
    done = run(command, "fragment-merge", *sorted(str(p) for p in (tmp_path / "in").iterdir()),
               "-o", str(tmp_path / "out"))
    assert done.returncode == 0, done.stderr
    for name, image in images.items():
        by_command = tifffile.imread(tmp_path / "out" / name)
        np.testing.assert_array_equal(by_command, labelmex.fragment_merge(image), err_msg=name)


def test_marker_flood_equals_the_command(command, tmp_path):
    for seed in range(3):
        markers, mask = markers_and_mask(300 + seed, shape=(70, 50))
        tifffile.imwrite(tmp_path / "seeds.tif", markers)
        tifffile.imwrite(tmp_path / "mask.tif", mask.astype(np.uint8) * 255)
        done = run(command, "marker-flood", str(tmp_path / "seeds.tif"), str(tmp_path / "mask.tif"),
                   "-o", str(tmp_path / "labels.tif"), "--distance", str(tmp_path / "steps.tif"))
        assert done.returncode == 0, done.stderr
        labels, distance = labelmex.marker_flood(markers, mask, distance=True)
        np.testing.assert_array_equal(tifffile.imread(tmp_path / "labels.tif"), labels)
        np.testing.assert_array_equal(tifffile.imread(tmp_path / "steps.tif").astype(np.float64), distance)


def test_refusal_text_equals_the_commands(command, tmp_path):
    tifffile.imwrite(tmp_path / "negative.tif", np.array([[0, -1], [2, 2]], np.int32))
    done = run(command, "fragment-merge", str(tmp_path / "negative.tif"), "-o", str(tmp_path / "out.tif"))
    assert done.returncode != 0
    try:
        labelmex.fragment_merge(tifffile.imread(tmp_path / "negative.tif"))
    except labelmex.PluginError as refused:
        assert f"fragment_merge_mex: {refused}" in done.stderr
    else:
        raise AssertionError("a negative label went through")


def test_version_equals_the_commands(command):
    done = run(command, "--version")
    assert done.returncode == 0, done.stderr
    found = re.search(r"\d+\.\d+\.\d+\S*", done.stdout)
    assert found, done.stdout
    assert labelmex.__version__ == found.group(0)
