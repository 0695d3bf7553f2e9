"""fragment_merge from Python equals the same plug-in source built for GNU
Octave and run on Octave's own bwlabel, on seeded images."""

import subprocess

import numpy as np
import scipy.io
import scipy.ndimage

import labelmex
from label_images import split_labels

FOUR_CONNECTED = scipy.ndimage.generate_binary_structure(2, 1)

SCRIPT = """
pkg load image
addpath ('{plugins}');
for k = 0:{count} - 1
  s = load (sprintf ('{folder}/in_%d.mat', k));
  out = fragment_merge_mex (s.image);
  save ('-v7', sprintf ('{folder}/out_%d.mat', k), 'out');
end
"""


def has_piece_tie(image):
    """Whether some label's two largest pieces are equally large: which of
    them keeps the label follows the labeller's numbering, which is the
    host's own."""
    for label in np.unique(image[image > 0]):
        pieces, count = scipy.ndimage.label(image == label, structure=FOUR_CONNECTED)
        if count > 1:
            sizes = np.sort(np.bincount(pieces.ravel())[1:])
            if sizes[-1] == sizes[-2]:
                return True
    return False


def seeded_images(count):
    images, seed = [], 0
    while len(images) < count:
        image = split_labels(seed, shape=(30 + seed % 17, 40 + seed % 11), labels=25)
        seed += 1
        if not has_piece_tie(image):
            images.append(image.astype([np.int32, np.uint16, np.float64][len(images) % 3]))
    return images


def test_fragment_merge_equals_octave(octave, tmp_path):
    cli, plugins = octave
    images = seeded_images(24)
    for k, image in enumerate(images):
        scipy.io.savemat(tmp_path / f"in_{k}.mat", {"image": image})
    script = tmp_path / "run.m"
    script.write_text(SCRIPT.format(plugins=plugins, folder=tmp_path, count=len(images)))
    done = subprocess.run([cli, "--no-gui", "--quiet", str(script)], capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    changed = 0
    for k, image in enumerate(images):
        by_octave = scipy.io.loadmat(tmp_path / f"out_{k}.mat")["out"]
        assert by_octave.dtype == np.int32
        ours = labelmex.fragment_merge(image)
        np.testing.assert_array_equal(ours, by_octave, err_msg=f"image {k}")
        changed += not np.array_equal(ours, image)
    assert changed >= len(images) // 2, "the images must have split labels to repair"
