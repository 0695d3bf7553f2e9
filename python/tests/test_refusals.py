"""The plug-ins' refusals as PluginError with their own texts, through
as_host=True (the wrappers' own refusals come first otherwise:
test_wrappers.py), and running out of memory as MemoryError."""

import numpy as np
import pytest

import labelmex
from labelmex import plugins
from label_images import markers_and_mask, split_labels

IMAGE_ARGUMENT = "Invalid input argument:\n  marker_matrix: must be real, non-empty, non-sparse matrix.\n)"
MASK_ARGUMENT = ("Invalid input argument:\n  Useage:  [label_matrix, distance_matrix] = "
                 "marker_flood_mex(marker_matrix, <logical>)")

ones = np.ones((3, 4), np.int32)
true = np.ones((3, 4), bool)

# (call, the plug-in's message)
REFUSALS = [
    (lambda: labelmex.fragment_merge(np.zeros((0, 4)), as_host=True), IMAGE_ARGUMENT),
    (lambda: labelmex.fragment_merge(np.array([[1, -1]], np.int16), as_host=True), "Invalid Label Number (nb < 0)"),
    (lambda: labelmex.fragment_merge(np.array([[1.0, np.nan]]), as_host=True), "Invalid Label Number (nb < 0)"),
    (lambda: labelmex.fragment_merge(np.array([[2**31]], np.uint32), as_host=True), "Invalid Label Number (nb < 0)"),
    (lambda: labelmex.fragment_merge(true, as_host=True), "Invalid input image type"),
    (lambda: labelmex.marker_flood(np.zeros((3, 0)), np.zeros((3, 0), bool), as_host=True), IMAGE_ARGUMENT),
    (lambda: labelmex.marker_flood(ones, true.astype(np.uint8), as_host=True), MASK_ARGUMENT),
    (lambda: labelmex.marker_flood(ones, true.astype(np.float64), as_host=True), MASK_ARGUMENT),
    (lambda: labelmex.marker_flood(ones, np.zeros((0, 4), bool), as_host=True), MASK_ARGUMENT),
    (lambda: labelmex.marker_flood(ones, true.T, as_host=True), "Input matrix dimension mismatch."),
    (lambda: labelmex.marker_flood(true, true, as_host=True), "Invalid input image type"),
]


@pytest.mark.parametrize("call, message", REFUSALS)
def test_refusals_carry_the_plugins_text(call, message):
    with pytest.raises(labelmex.PluginError) as refused:
        call()
    assert str(refused.value) == message
    assert isinstance(refused.value, ValueError)


def test_one_trailing_line_feed_is_dropped():
    # The plug-ins raise "Error: out of heap space.\n" and "Error: Out of heap
    # space." among others; the texts that end with a line feed lose it.
    from labelmex.errors import failure
    assert str(failure("Error: out of heap space.\n")) == "Error: out of heap space."
    assert str(failure("Error occurred in Matlab bwlabel.\n")) == "Error occurred in Matlab bwlabel."
    assert str(failure("Input matrix dimension mismatch.")) == "Input matrix dimension mismatch."
    assert isinstance(failure("host error: the plug-in threw"), RuntimeError)


def fail_each_allocation(plugin, nlhs, args):
    """Fails the call's first, second, ... allocation until the call goes
    through; gives the exception of each failed call and the results."""
    failures = []
    for k in range(1, 10_000):
        try:
            return failures, plugins._call(plugin, nlhs, args, fail_allocation=k)
        except (MemoryError, labelmex.PluginError) as error:
            failures.append(error)
    raise AssertionError("the calls never went through")


@pytest.mark.parametrize("plugin, nlhs, arguments", [
    (plugins._FRAGMENT_MERGE, 1, lambda: [split_labels(5, labels=150)]),
    (plugins._MARKER_FLOOD, 2, lambda: list(markers_and_mask(5, shape=(40, 3)))),
])
def test_running_out_of_memory_raises_memory_error(plugin, nlhs, arguments):
    args = [labelmex._host.to_host(a, "argument") for a in arguments()]
    failures, results = fail_each_allocation(plugin, nlhs, args)
    out_of_memory = [e for e in failures if isinstance(e, MemoryError)]
    assert len(out_of_memory) >= 3
    for error in failures:
        # A scalar the labeller cannot read ends the call as its failure does.
        said_out_of_heap = str(error).lower().startswith("error: out of heap space")
        assert said_out_of_heap == isinstance(error, MemoryError), repr(error)
        assert said_out_of_heap or str(error) == "Error occurred in Matlab bwlabel.", repr(error)
        assert not str(error).endswith("\n")
    assert len(results) == nlhs
