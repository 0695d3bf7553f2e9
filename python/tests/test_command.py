"""The package and the labelmex command run the same plug-ins: equal results
on the same TIFF files, and one version. The package's console script
labelmex (labelmex._command) is the command itself, run with the same
arguments, exit status and signals."""

import os
import re
import signal
import subprocess
import sys
import time

import numpy as np
import pytest
import tifffile

import labelmex
from label_images import corner_pairs, markers_and_mask, split_labels
from message_table import fill, sentences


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


@pytest.fixture(scope="session")
def tiled_writer():
    path = os.environ.get("LABELMEX_TILED_WRITER", "")
    if not os.access(path, os.X_OK):
        pytest.skip("no writer of tiled segmentations (LABELMEX_TILED_WRITER)")
    return path


def test_keep_cleared_equals_the_commands(command, tiled_writer, tmp_path):
    # Tiled segmentations of nuclei: halves cut off at tile seams, ids reused
    # far apart, specks, which --keep-cleared keeps by their size.
    for seed, (m, n, nuclei, tile) in enumerate([(256, 320, 200, 64), (300, 200, 150, 50)], start=1):
        written = tmp_path / f"tiles_{seed}.tif"
        made = subprocess.run([tiled_writer, str(written), str(seed), str(m), str(n), str(nuclei), str(tile)],
                              capture_output=True, text=True)
        assert made.returncode == 0, made.stderr
        image = tifffile.imread(written)
        plain = labelmex.fragment_merge(image)
        for least in (1, 5):
            out = tmp_path / f"kept_{seed}_{least}.tif"
            done = run(command, "fragment-merge", str(written), "-o", str(out), "--keep-cleared", str(least))
            assert done.returncode == 0, done.stderr
            by_command = tifffile.imread(out)
            kept = labelmex.fragment_merge(image, keep_cleared=least)
            np.testing.assert_array_equal(kept, by_command, err_msg=f"{written.name}, at least {least}")
            assert kept.dtype == image.dtype
            assert (kept != plain).any() and (kept[plain != 0] == plain[plain != 0]).all()
        np.testing.assert_array_equal(labelmex.fragment_merge(image, keep_cleared=True),
                                      labelmex.fragment_merge(image, keep_cleared=1))
        np.testing.assert_array_equal(labelmex.fragment_merge(image, keep_cleared=False), plain)
        # as_host: the int32 result, the same labels.
        np.testing.assert_array_equal(labelmex.fragment_merge(image, keep_cleared=5, as_host=True),
                                      labelmex.fragment_merge(image, keep_cleared=5))
    # New labels the image's dtype cannot hold are refused; a wider one takes them.
    crowded = np.array([[250, 0, 250, 0, 251, 0, 251, 0, 255]], np.uint8).repeat(3, axis=0)
    crowded[0, :] = crowded[2, :] = 0
    with pytest.raises(ValueError, match=r"keep_cleared: the new labels reach 257, beyond what the image's dtype "
                                         r"uint8 holds \(255\)"):
        labelmex.fragment_merge(crowded, keep_cleared=1)
    assert labelmex.fragment_merge(crowded.astype(np.uint16), keep_cleared=1).max() == 257
    for wrong in (-1, 2.5, "5", 2**31):
        with pytest.raises(ValueError, match="keep_cleared is the least size"):
            labelmex.fragment_merge(crowded, keep_cleared=wrong)


def test_refusal_text_equals_the_commands(command, tmp_path):
    # The plug-in's own refusal, which the command passes on; the package
    # gives it with as_host=True (and its own sentence otherwise).
    tifffile.imwrite(tmp_path / "negative.tif", np.array([[0, -1], [2, 2]], np.int32))
    done = run(command, "fragment-merge", "--as-host", str(tmp_path / "negative.tif"), "-o", str(tmp_path / "out.tif"))
    assert done.returncode != 0
    try:
        labelmex.fragment_merge(tifffile.imread(tmp_path / "negative.tif"), as_host=True)
    except labelmex.PluginError as refused:
        assert f"fragment_merge_mex: {refused}" in done.stderr
    else:
        raise AssertionError("a negative label went through")


COMMAND_SENTENCES = sentences("command")


# The rows of the wrappers' table the command words as they stand: (case,
# the image written, what fills the sentence, the Python wrapper's filling).
@pytest.mark.parametrize("case, image, values, python_values", [
    ("values", np.array([[0, 0.5], [2.5, 0]], np.float32), dict(count="2 pixels", position="row 2, column 1", value="2.5"),
     dict(count="2 pixels", position="row 0, column 1", value="0.5", fn="fragment_merge")),
    ("wide", np.array([[0, 2**40], [1, -2**40]], np.int64),
     dict(count="2 pixels", position="row 1, column 2", value="1099511627776"),
     dict(count="2 pixels", position="row 0, column 1", value="1099511627776")),
])
def test_the_commands_rows_of_the_wrappers_table(command, tmp_path, case, image, values, python_values):
    tifffile.imwrite(tmp_path / "in.tif", image)
    done = run(command, "fragment-merge", str(tmp_path / "in.tif"), "-o", str(tmp_path / "out.tif"))
    assert done.returncode == 1
    assert done.stderr == f"labelmex: {tmp_path / 'in.tif'}: {fill(COMMAND_SENTENCES[case], **values)}\n"
    with pytest.raises(ValueError) as refused:
        labelmex.fragment_merge(image)
    assert str(refused.value) == fill(sentences("Python")[case], **python_values)


def write_image(path, data):
    """`data` as the file `path` names: a TIFF by tifffile (bool as 1-bit),
    a PNG by Pillow (bool as 1-bit, (M, N, 3) as RGB), a .mat file of one
    variable v by scipy."""
    if path.suffix == ".tif":
        tifffile.imwrite(path, data, photometric="rgb" if data.ndim == 3 else None)
    elif path.suffix == ".png":
        from PIL import Image
        Image.fromarray(data).save(path)
    else:
        import scipy.io
        scipy.io.savemat(path, {"v": data})


BIT = np.array([[True, False, False], [False, True, True]])
SEEDS = np.array([[1, 0, 0], [0, 0, 2]], np.uint8)
EACH_PAGE = ", or --each-page to take each page as an image of its own"


# The command's other rows: (case, the command, its files, the one refused,
# what fills the sentence, what --as-host does). Without --as-host each is
# refused with the sentence and nothing is written; with it, a row that
# stands for a plug-in's refusal gets the plug-in's own message ("plug-in"),
# a 1-bit image is read as uint8 0 and 1, as ever, and taken ("taken"), the
# command's own checks stay ("same"), and an empty mask meets the size
# check first ("refused").
@pytest.mark.parametrize("case, subcommand, images, refused, values, as_host", [
    ("negative", "fragment-merge", {"in.tif": np.array([[0, -3], [2, -1]], np.int16)}, "in.tif",
     dict(count="2 pixels", position="row 1, column 2", value="-3"), "plug-in"),
    ("empty", "fragment-merge", {"in.mat": np.zeros((0, 5))}, "in.mat", dict(what="label image", size="0 x 5"),
     "plug-in"),
    # No pages at all: once read as a page of zeros.
    ("empty", "fragment-merge --each-page", {"in.mat": np.zeros((4, 5, 0))}, "in.mat",
     dict(what="label image", size="4 x 5 x 0"), "plug-in"),
    ("empty", "marker-flood", {"seeds.tif": SEEDS, "mask.mat": np.zeros((2, 0), np.uint8)}, "mask.mat",
     dict(what="mask", size="2 x 0"), "refused"),
    ("pages", "fragment-merge", {"in.mat": np.zeros((5, 7, 3))}, "in.mat:v",
     dict(what="label image", size="5 x 7 x 3", each_page=EACH_PAGE), "same"),
    ("pages", "fragment-merge", {"in.png": np.zeros((3, 4, 3), np.uint8)}, "in.png",
     dict(what="label image", size="3 x 4 x 3", each_page=""), "same"),
    ("pages", "marker-flood", {"seeds.tif": SEEDS, "mask.tif": np.zeros((2, 3, 3), np.uint8)}, "mask.tif",
     dict(what="mask", size="2 x 3 x 3", each_page=""), "same"),
    ("logical_image", "fragment-merge", {"in.mat": BIT}, "in.mat", dict(kind="logical"), "plug-in"),
    ("logical_image", "fragment-merge", {"in.tif": BIT}, "in.tif", dict(kind="1-bit"), "taken"),
    ("logical_image", "fragment-merge", {"in.png": BIT}, "in.png", dict(kind="1-bit"), "taken"),
    ("mask_first", "marker-flood", {"seeds.tif": BIT, "mask.tif": SEEDS}, "seeds.tif", dict(kind="1-bit"), "taken"),
    ("mask_first", "marker-flood", {"seeds.mat": BIT, "mask.tif": SEEDS}, "seeds.mat", dict(kind="logical"),
     "plug-in"),
    ("complex", "fragment-merge", {"in.mat": np.array([[1 + 2j, 0]])}, "in.mat", dict(what="label image"), "plug-in"),
    ("complex", "marker-flood", {"seeds.tif": SEEDS, "mask.mat": SEEDS * 1j}, "mask.mat", dict(what="mask"),
     "plug-in"),
    ("sizes", "marker-flood", {"seeds.tif": SEEDS, "mask.tif": np.ones((2, 2), np.uint8)}, "mask.tif",
     dict(size="2 x 2", marker_size="2 x 3", markers="{tmp}/seeds.tif"), "same"),
])
def test_the_command_answers_slips_as_the_wrappers_do(command, tmp_path, case, subcommand, images, refused, values,
                                                      as_host):
    for name, data in images.items():
        write_image(tmp_path / name, data)
    inputs = [str(tmp_path / name) for name in images]
    out = str(tmp_path / "out.tif")
    done = run(command, *subcommand.split(), *inputs, "-o", out)
    values = {key: value.format(tmp=tmp_path) for key, value in values.items()}
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr == f"labelmex: {tmp_path / refused}: {fill(COMMAND_SENTENCES[case], **values)}\n"
    assert not os.path.exists(out)

    host = run(command, *subcommand.split(), "--as-host", *inputs, "-o", out)
    if as_host == "plug-in":
        plugin = subcommand.split()[0].replace("-", "_") + "_mex"
        assert host.returncode == 1 and host.stderr.startswith(f"labelmex: {plugin}: "), host.stderr
    elif as_host == "taken":
        assert host.returncode == 0 and os.path.exists(out), host.stderr
    elif as_host == "refused":
        assert host.returncode == 1 and host.stderr.startswith(f"labelmex: {tmp_path / refused}: "), host.stderr
    else:
        assert (host.returncode, host.stderr) == (done.returncode, done.stderr)


def test_every_row_of_the_commands_column_has_a_case():
    covered = {"values", "wide"} | {params[0] for params in test_the_command_answers_slips_as_the_wrappers_do
                                    .pytestmark[0].args[1]}
    assert sorted(COMMAND_SENTENCES) == sorted(covered), "a row the command now has wants a case here"


def test_version_equals_the_commands(command):
    done = run(command, "--version")
    assert done.returncode == 0, done.stderr
    found = re.search(r"\d+\.\d+\.\d+\S*", done.stdout)
    assert found, done.stdout
    assert labelmex.__version__ == found.group(0)


# The console script as pip writes it, run on the build tree's package,
# whose bin/labelmex is the command under test.
CONSOLE_SCRIPT = "import sys; from labelmex._command import main; sys.exit(main())"


def console_script(*args, **options):
    return subprocess.run([sys.executable, "-c", CONSOLE_SCRIPT, *args], capture_output=True, text=True,
                          timeout=120, **options)


@pytest.mark.parametrize("args", [
    ["--version"],
    ["fragment-merge", "--help"],
    ["fragment-merge", "{tmp}/no such image.tif", "-o", "{tmp}/out.tif"],  # a space, and status 1
    ["marker-flood", "{tmp}/seeds.tif"],                                    # the parser's own status
    ["--no-such-option"],
    ["fragment-merge", "{tmp}/\u00e9t\u00e9 \"quoted\" $HOME *.tif", "-o", "{tmp}/out.tif"],
])
def test_console_script_passes_arguments_and_status_through(command, tmp_path, args):
    args = [a.format(tmp=tmp_path) for a in args]
    direct = run(command, *args)
    through = console_script(*args)
    assert (through.returncode, through.stdout, through.stderr) == (direct.returncode, direct.stdout, direct.stderr)


def test_console_script_becomes_the_command_and_its_signals_are_the_commands(command, tmp_path):
    # A repair of a minute or so, to be interrupted.
    tifffile.imwrite(tmp_path / "slow.tif", corner_pairs(512))
    child = subprocess.Popen([sys.executable, "-c", CONSOLE_SCRIPT, "fragment-merge", str(tmp_path / "slow.tif"),
                              "-o", str(tmp_path / "out.tif")], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        exe = f"/proc/{child.pid}/exe"
        deadline = time.monotonic() + 30
        while os.path.realpath(exe) != os.path.realpath(command):
            assert child.poll() is None and time.monotonic() < deadline, (os.path.realpath(exe), child.communicate())
            time.sleep(0.01)
        # Same process id, so a signal sent to the console script reaches the
        # command; and Python's ignored SIGPIPE and SIGXFSZ are not inherited.
        with open(f"/proc/{child.pid}/status") as f:
            ignored = int(next(line for line in f if line.startswith("SigIgn:")).split()[1], 16)
        for number in (signal.SIGPIPE, signal.SIGXFSZ):
            assert not ignored & (1 << (number - 1)), f"the command starts with {number.name} ignored"
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=30)
    finally:
        child.kill()
    # The command removes its staged file and dies by the signal, as the shell
    # reports for the command run directly.
    assert child.returncode == -signal.SIGINT, (child.returncode, err)
    assert sorted(os.listdir(tmp_path)) == ["slow.tif"]


def test_console_script_without_its_command_says_so(tmp_path):
    missing = str(tmp_path / "bin" / "labelmex")
    done = subprocess.run([sys.executable, "-c", f"import labelmex._command as c; c.COMMAND = {missing!r}; c.main()"],
                          capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr == f"labelmex: cannot run the command bundled with the Python package, {missing}: " \
                          "No such file or directory\n"
