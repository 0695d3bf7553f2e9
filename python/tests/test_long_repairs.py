"""Repairs whose labels spread across the image: SlowRepairWarning before the
call, with the windows' figures, and Ctrl-C ending the call with
KeyboardInterrupt within moments, on one thread or several."""

import os
import signal
import subprocess
import sys
import textwrap
import time
import warnings

import numpy as np
import pytest

import labelmex
from label_images import corner_pairs, split_labels


def window_pixels(labels):
    """The repair's windows, plainly: each label's box grown by one pixel
    and clipped to the image, areas summed."""
    m, n = labels.shape
    total = 0
    for v in np.unique(labels[labels != 0]):
        rows, cols = np.nonzero(labels == v)
        h = min(rows.max() + 1, m - 1) - max(rows.min() - 1, 0) + 1
        w = min(cols.max() + 1, n - 1) - max(cols.min() - 1, 0) + 1
        total += int(h) * int(w)
    return total


@pytest.mark.parametrize("dtype", [np.uint16, np.int32, np.float64])
def test_labels_across_the_image_are_announced_with_the_figures(dtype):
    image = corner_pairs(64, dtype)
    total = window_pixels(image)
    assert total > 100 * image.size
    with pytest.warns(labelmex.SlowRepairWarning) as said:
        repaired = labelmex.fragment_merge(image)
    assert len(said) == 1
    assert str(said[0].message) == (
        f"the labels' windows cover {total} pixels, {total // image.size} times the image's {image.size}; "
        "the repair may take long (Ctrl-C stops it)")
    assert said[0].filename == __file__  # the caller's line, not the package's
    assert repaired.dtype == (np.int32 if image.dtype.kind == "f" else image.dtype) and repaired.shape == image.shape


def test_fractions_share_a_label_as_the_plugin_converts_them():
    # 1.2 and 1.7 are one label to the plug-in (asked for with as_host, as
    # fractions are refused otherwise), so one window for the pair;
    # read as different values they would make two small windows.
    image = corner_pairs(64, np.float64)
    image[image.shape[0] // 2:] += 0.5
    with pytest.warns(labelmex.SlowRepairWarning, match=f"cover {window_pixels(np.trunc(image))} pixels"):
        labelmex.fragment_merge(image, as_host=True)


@pytest.mark.parametrize("image", [
    split_labels(1, shape=(200, 300), labels=400),
    # Every pixel its own label: 3 x 3 windows, the densest ordinary case.
    np.arange(1, 128 * 96 + 1, dtype=np.int32).reshape(128, 96),
    # One label spanning the image, the background labelled as a region.
    np.ones((64, 64), np.uint8),
    # A label refused: no figures, a message.
    np.array([[1, -1]], np.int32),
    np.zeros((5, 5), np.uint8),
], ids=["cells", "every pixel a label", "one label", "refused", "no labels"])
def test_ordinary_images_are_not_announced(image):
    with warnings.catch_warnings():
        warnings.simplefilter("error", labelmex.SlowRepairWarning)
        for as_host in (False, True):
            try:
                labelmex.fragment_merge(image, as_host=as_host)
            except ValueError:  # the wrapper's refusal, or the plug-in's (PluginError)
                pass


# Runs in a process of its own: a slow repair on the main thread and on
# `threads` more, then a check that the call after works and that Ctrl-C is
# Python's again.
CHILD = textwrap.dedent("""
    import os, signal, sys, threading, time, warnings
    import numpy as np
    import labelmex
    from label_images import corner_pairs

    threads = int(sys.argv[1])
    image = corner_pairs(512)  # a minute or so uninterrupted
    outcomes = []

    def repair():
        try:
            labelmex.fragment_merge(image)
            outcomes.append("finished")
        except KeyboardInterrupt:
            outcomes.append("interrupted")

    workers = [threading.Thread(target=repair) for _ in range(threads)]
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        for w in workers:
            w.start()
        print("started", flush=True)
        repair()
        for w in workers:
            w.join()
    print(sorted(set(type(w.message).__name__ for w in said)))
    print(sorted(outcomes))
    print(labelmex.fragment_merge(np.array([[1, 0, 1]], np.int32)).tolist())
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    try:
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(5)
        print("Ctrl-C ignored")
    except KeyboardInterrupt:
        print("Ctrl-C as before")
""")


def run_child(script, *arguments):
    """The script in a fresh interpreter with Python's usual SIGINT (a shell
    may have started this one with SIGINT ignored), after the line
    "started" was read."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.dirname(__file__), os.environ.get("PYTHONPATH", "")]))
    child = subprocess.Popen([sys.executable, "-c", script, *map(str, arguments)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=env,
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    assert child.stdout.readline() == "started\n", child.communicate()
    return child


@pytest.mark.parametrize("threads", [0, 3])
def test_ctrl_c_stops_a_long_repair_with_keyboard_interrupt(threads):
    child = run_child(CHILD, threads)
    time.sleep(1)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=120)
    took = time.monotonic() - sent
    assert child.returncode == 0, err
    assert out.splitlines() == [
        "['SlowRepairWarning']",
        str(["interrupted"] * (threads + 1)),
        "[[1, 0, 0]]",
        "Ctrl-C as before",
    ], err
    # A minute's work left undone: the calls stop at their next label.
    assert took < 15, took


def test_a_program_that_handles_ctrl_c_itself_keeps_its_calls_whole():
    script = textwrap.dedent("""
        import signal, warnings
        import labelmex
        from label_images import corner_pairs
        warnings.simplefilter("ignore")
        image = corner_pairs(192)  # a second or so
        heard = []
        signal.signal(signal.SIGINT, lambda number, frame: heard.append(number))
        print("started", flush=True)
        labelmex.fragment_merge(image)
        print("whole", heard == [signal.SIGINT])
    """)
    child = run_child(script)
    time.sleep(0.3)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=120)
    assert (child.returncode, out) == (0, "whole True\n"), err
