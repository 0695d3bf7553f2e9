"""fragment_merge and marker_flood as wrappers over the plug-ins: results in
the dtype of the image for every dtype they take, masks of any dtype, a
channel axis of 1, sparse labels renumbered for the call, and every
refusal with the sentence of its row in tests/reference/wrapper_messages.md
(column "Python"), byte for byte."""

import ast
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import labelmex
from labelmex import _host, plugins
from labelmex.arguments import LABEL_DTYPES
from label_images import markers_and_mask, split_labels
from message_table import fill, sentences

SENTENCES = sentences("Python")

# The stray 1 at (1, 4) touches label 2 and joins it.
IMAGE = np.array([[0, 0, 0, 0, 0, 0, 0],
                  [0, 1, 1, 0, 1, 0, 0],
                  [0, 1, 1, 0, 2, 2, 0],
                  [0, 0, 0, 0, 2, 2, 0],
                  [0, 0, 0, 0, 0, 0, 0]])
REPAIRED = IMAGE.copy()
REPAIRED[1, 4] = 2


def result_dtype(dtype):
    return np.dtype(np.int32) if np.dtype(dtype).kind == "f" else np.dtype(dtype)


@pytest.mark.parametrize("dtype", LABEL_DTYPES)
def test_results_keep_an_integer_dtype_and_give_int32_for_floats(dtype):
    repaired = labelmex.fragment_merge(IMAGE.astype(dtype))
    assert repaired.dtype == result_dtype(dtype)
    np.testing.assert_array_equal(repaired, REPAIRED)
    labels, distance = labelmex.marker_flood(np.array([[5, 0, 0, 0, 7]], dtype), np.ones((1, 5), bool), distance=True)
    assert labels.dtype == result_dtype(dtype) and distance.dtype == np.float64
    np.testing.assert_array_equal(labels, [[5, 5, 5, 7, 7]])
    np.testing.assert_array_equal(distance, [[0, 1, 2, 1, 0]])
    if np.dtype(dtype).kind != "u":
        np.testing.assert_array_equal(labelmex.marker_flood(np.array([[0, -3, 0]], dtype), np.ones((1, 3), bool)),
                                      [[-3, -3, -3]])
    # The plug-in as it is: its int32, whatever the dtype.
    assert labelmex.fragment_merge(IMAGE.astype(dtype), as_host=True).dtype == np.int32


@pytest.mark.parametrize("dtype, edges", [
    ("float64", [-2**31, 2**31 - 1]),
    ("float32", [-2**31, 2**31 - 128]),  # the largest float32 below 2**31
    ("uint32", [0, 2**31 - 1]),
    ("int64", [-2**31, 2**31 - 1]),
    ("uint64", [0, 2**31 - 1]),
])
def test_the_edges_of_int32_pass_exactly(dtype, edges):
    markers = np.array([edges], dtype)
    np.testing.assert_array_equal(labelmex.marker_flood(markers, np.zeros((1, 2), bool)), markers)


@pytest.mark.parametrize("dtype", ("bool",) + LABEL_DTYPES)
def test_masks_of_every_dtype_are_true_where_non_zero(dtype):
    markers, inside = markers_and_mask(6, shape=(17, 23))
    want_labels, want_distance = labelmex.marker_flood(markers, inside, distance=True)
    mask = inside.astype(dtype) * np.array(7 if dtype != "bool" else True, dtype)
    if np.dtype(dtype).kind == "f":
        mask[inside] = np.nan  # NaN is not zero
    labels, distance = labelmex.marker_flood(markers, mask, distance=True)
    np.testing.assert_array_equal(labels, want_labels)
    np.testing.assert_array_equal(distance, want_distance)


@pytest.mark.parametrize("shape", [(1, 5, 7), (5, 7, 1)])
def test_a_channel_axis_of_one_is_taken_and_given_back(shape):
    repaired = labelmex.fragment_merge(IMAGE.astype(np.uint16).reshape(shape))
    assert repaired.shape == shape and repaired.dtype == np.uint16
    np.testing.assert_array_equal(repaired.reshape(5, 7), REPAIRED)
    markers = np.zeros(shape, np.int16)
    markers.reshape(5, 7)[2, 3] = 4
    labels, distance = labelmex.marker_flood(markers, np.ones(shape, np.uint8), distance=True)
    assert labels.shape == distance.shape == shape
    np.testing.assert_array_equal(labels, np.full(shape, 4))


@pytest.mark.parametrize("connectivity", [1, np.int64(1)])
def test_connectivity_one_is_scikit_images_four_neighbours(connectivity):
    np.testing.assert_array_equal(labelmex.fragment_merge(IMAGE, connectivity=connectivity), REPAIRED)
    np.testing.assert_array_equal(labelmex.marker_flood([[2, 0]], [[1, 1]], connectivity=connectivity), [[2, 2]])


def sparse_labels(seed):
    """A repair's fixture with its labels spread to ids far above the pixel
    count, in the same order, and the map from the dense ids: regions for
    even seeds, pixels of random labels (no two alike in a row) for odd
    ones."""
    if seed % 2 == 0:
        dense = split_labels(seed, labels=40)
    else:
        dense = np.random.default_rng(seed).integers(0, 41, size=(30, 40))
    ids = np.zeros(41, np.int64)
    ids[1:] = np.sort(np.random.default_rng(seed).choice(20000, size=40, replace=False)) + 5000
    return ids[dense], ids, dense


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("dtype", ["float64", "uint32", "int32", "int64"])
def test_sparse_labels_are_renumbered_for_the_call_with_the_same_result(seed, dtype):
    image, ids, dense = sparse_labels(seed)
    assert image.max() > image.size
    image = image.astype(dtype)
    repaired = labelmex.fragment_merge(image)
    # The plug-in itself on the labels as they are (small enough here).
    (direct,) = plugins._call(plugins._FRAGMENT_MERGE, 1, [_host.to_host(image, "image")])
    np.testing.assert_array_equal(repaired, direct)
    np.testing.assert_array_equal(repaired, ids[labelmex.fragment_merge(dense)])
    np.testing.assert_array_equal(labelmex.fragment_merge(image, as_host=True), direct)


def test_a_huge_label_needs_no_more_memory_than_a_small_one(tmp_path):
    # One pixel of 2**31 - 1: the plug-in alone sizes its tables by that
    # value (8.6 GB); renumbered, the call fits in a 2 GB address space.
    code = ("import resource; resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))\n"
            "import numpy as np, labelmex\n"
            "image = np.array([[0, 5, 5, 0], [5, 0, 2147483647, 5], [0, 5, 5, 0]], np.int32)\n"
            "print(labelmex.fragment_merge(image).tolist())\n")
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120, env=env)
    assert done.returncode == 0, done.stderr
    small = np.array([[0, 5, 5, 0], [5, 0, 6, 5], [0, 5, 5, 0]], np.int32)
    expected = np.where(labelmex.fragment_merge(small) == 6, 2147483647, labelmex.fragment_merge(small))
    assert done.stdout.strip() == str(expected.tolist())


def fm(image, **options):
    return labelmex.fragment_merge(image, **options)


def mf(markers, mask, **options):
    return labelmex.marker_flood(markers, mask, **options)


ones = np.ones((3, 4), np.int32)
true = np.ones((3, 4), bool)


def with_values(dtype, values, shape=(3, 4)):
    """An image of 1s with (row, column, value) set."""
    image = np.ones(shape, dtype)
    for r, c, v in values:
        image[r, c] = v
    return image


# (call, case, exception, what fills the sentence)
REFUSALS = [
    *[(lambda d=d, v=v: fm(with_values(d, [(2, 0, v), (1, 2, v)])), "values", ValueError,
       dict(fn="fragment_merge", count="2 pixels", position="row 1, column 2", value=shown))
      for d, v, shown in [("float64", 0.5, "0.5"), ("float64", np.nan, "nan"), ("float32", np.inf, "inf"),
                          ("float32", -np.inf, "-inf"), ("float64", 3e9, "3000000000.0"), ("float32", 0.1, "0.1"),
                          ("float64", -2**31 - 1, "-2147483649.0"), ("uint32", 2**31, "2147483648")]],
    (lambda: mf(with_values("float64", [(0, 3, 2.5)]), true), "values", ValueError,
     dict(fn="marker_flood", count="1 pixel", position="row 0, column 3", value="2.5")),
    (lambda: fm(with_values("int64", [(2, 0, 2**40), (1, 3, -2**40)])), "wide", ValueError,
     dict(count="2 pixels", position="row 1, column 3", value="-1099511627776")),
    (lambda: mf(with_values("uint64", [(0, 1, 2**64 - 1)]), true), "wide", ValueError,
     dict(count="1 pixel", position="row 0, column 1", value="18446744073709551615")),
    (lambda: fm(with_values("int8", [(2, 0, -5), (0, 1, -1)])), "negative", ValueError,
     dict(count="2 pixels", position="row 0, column 1", value="-1")),
    (lambda: fm(with_values("float32", [(1, 1, -2)])), "negative", ValueError,
     dict(count="1 pixel", position="row 1, column 1", value="-2.0")),
    (lambda: fm(ones, connectivity=2), "connectivity", ValueError, dict(value="2")),
    (lambda: fm(ones, connectivity=None), "connectivity", ValueError, dict(value="None")),
    (lambda: mf(ones, true, connectivity=8), "connectivity", ValueError, dict(value="8")),
    (lambda: fm(np.zeros((0, 3))), "empty", ValueError, dict(what="label image", size="0 x 3")),
    (lambda: mf(np.zeros((0, 0), np.uint8), true), "empty", ValueError, dict(what="marker image", size="0 x 0")),
    (lambda: mf(ones, np.zeros((1, 0), bool)), "empty", ValueError, dict(what="mask", size="1 x 0")),
    (lambda: fm(np.zeros((4, 5, 3), np.uint8)), "pages", ValueError, dict(what="label image", size="4 x 5 x 3")),
    (lambda: fm(np.ones((2, 4, 5, 1), np.int32)), "pages", ValueError, dict(what="label image", size="2 x 4 x 5 x 1")),
    (lambda: mf(np.zeros((3, 4, 3)), true), "pages", ValueError, dict(what="marker image", size="3 x 4 x 3")),
    (lambda: mf(ones, np.ones((2, 3, 4), bool)), "pages", ValueError, dict(what="mask", size="2 x 3 x 4")),
    (lambda: fm(np.ones(5, np.int32)), "dimensions", ValueError, dict(what="label image", ndim="1")),
    (lambda: fm(np.int32(3)), "dimensions", ValueError, dict(what="label image", ndim="0")),
    (lambda: mf(ones, np.ones(4, bool)), "dimensions", ValueError, dict(what="mask", ndim="1")),
    (lambda: fm(true), "logical_image", TypeError, {}),
    (lambda: mf(true, ones.astype(np.uint8)), "mask_first", TypeError, {}),
    (lambda: fm(np.zeros((3, 3), np.float16)), "image_class", TypeError, dict(what="label image", **{"class": "float16"})),
    (lambda: fm(np.array([["a"]])), "image_class", TypeError, dict(what="label image", **{"class": "<U1"})),
    (lambda: fm(np.array([[None]])), "image_class", TypeError, dict(what="label image", **{"class": "object"})),
    (lambda: mf(np.zeros((2, 2), "datetime64[s]"), true), "image_class", TypeError,
     dict(what="marker image", **{"class": "datetime64[s]"})),
    (lambda: mf(ones, np.zeros((3, 4), np.float16)), "mask_class", TypeError, {"class": "float16"}),
    (lambda: mf(ones, np.zeros((3, 4), "S1")), "mask_class", TypeError, {"class": "|S1"}),
    (lambda: fm(np.ones((3, 4), np.complex64)), "complex", TypeError, dict(what="label image")),
    (lambda: mf(ones, true * 1j), "complex", TypeError, dict(what="mask")),
    (lambda: mf(np.zeros((3, 4)), np.ones((4, 3), bool)), "sizes", ValueError, dict(size="4 x 3", marker_size="3 x 4")),
    (lambda: mf(np.zeros((1, 3, 4)), np.ones((3, 5), bool)), "sizes", ValueError,
     dict(size="3 x 5", marker_size="3 x 4")),
]


@pytest.mark.parametrize("call, case, error, values", REFUSALS)
def test_each_refusal_is_the_sentence_of_its_row(call, case, error, values):
    with pytest.raises(error) as refused:
        call()
    assert type(refused.value) is error
    assert str(refused.value) == fill(SENTENCES[case], **values)


def test_every_row_of_the_table_is_met():
    assert sorted(SENTENCES) == sorted({case for _, case, _, _ in REFUSALS})


def test_the_extension_stub_declares_what_the_extension_has():
    stub = ast.parse((Path(labelmex.__file__).parent / "_host.pyi").read_text())
    declared = {node.name for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    declared |= {node.target.id for node in stub.body if isinstance(node, ast.AnnAssign)}
    present = {name for name in dir(_host) if not name.startswith("_")} | {"__version__"}
    assert declared == present
    assert (Path(labelmex.__file__).parent / "py.typed").exists()


@pytest.mark.parametrize("function", [labelmex.fragment_merge, labelmex.marker_flood])
def test_public_functions_are_annotated(function):
    annotations = function.__annotations__
    assert "return" in annotations
    assert set(annotations) - {"return"} == set(function.__code__.co_varnames[:function.__code__.co_argcount +
                                                                              function.__code__.co_kwonlyargcount])
