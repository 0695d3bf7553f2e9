"""numpy arrays into the plug-ins and back: dtypes, memory orders and views,
orientation, and inputs left as they were."""

import doctest
import re

import numpy as np
import pytest

import labelmex
import labelmex.plugins
from label_images import marker_flood_reference, markers_and_mask, split_labels

INT32_MIN = -2**31

# With a mask that is all false nothing grows, so marker_flood with
# as_host=True gives back the marker image as the plug-in converted it:
# (dtype, value, int32 value).
CONVERSIONS = [
    ("float64", 2.9, 2),
    ("float64", -2.9, -2),
    ("float64", np.nan, INT32_MIN),
    ("float64", 3e9, INT32_MIN),
    ("float32", np.inf, INT32_MIN),
    ("float32", 7.5, 7),
    ("int8", -56, -56),
    ("uint8", 200, 200),
    ("int16", -30000, -30000),
    ("uint16", 65535, 65535),
    ("int32", INT32_MIN, INT32_MIN),
    ("uint32", 2**32 - 1, -1),
    ("uint32", 2**31, INT32_MIN),
    ("int64", -2**31, INT32_MIN),
    ("int64", 2**31 - 1, 2**31 - 1),
    ("uint64", 2**31 - 1, 2**31 - 1),
]


@pytest.mark.parametrize("dtype, value, expected", CONVERSIONS)
def test_each_dtype_converts_as_its_host_class(dtype, value, expected):
    markers = np.array([[0, value], [value, 0]], dtype=dtype)
    labels = labelmex.marker_flood(markers, np.zeros((2, 2), bool), as_host=True)
    assert labels.dtype == np.int32
    np.testing.assert_array_equal(labels, [[0, expected], [expected, 0]])


@pytest.mark.parametrize("dtype", ["float64", "float32", "int8", "uint8", "int16", "uint16",
                                   "int32", "uint32", "int64", "uint64"])
def test_every_accepted_dtype_repairs_the_same(dtype):
    image = split_labels(1, labels=40)
    expected = labelmex.fragment_merge(image)
    assert not np.array_equal(expected, image), "the fixture must have split labels"
    np.testing.assert_array_equal(labelmex.fragment_merge(image.astype(dtype)), expected)


LABEL_DTYPE_LIST = "float32, float64, int8, uint8, int16, uint16, int32, uint32, int64 or uint64"


@pytest.mark.parametrize("dtype", ["float16", "object", "U1", "S1", "datetime64[s]", "timedelta64[s]", "V4"])
def test_other_dtypes_raise_type_error_with_one_list_of_dtypes(dtype):
    bad = np.zeros((3, 3), dtype=dtype)
    with pytest.raises(TypeError, match=rf"^the label image has dtype .*; give a 2-D array of dtype {LABEL_DTYPE_LIST}$"):
        labelmex.fragment_merge(bad)
    with pytest.raises(TypeError, match=rf"^the marker image has dtype .*; give a 2-D array of dtype {LABEL_DTYPE_LIST}$"):
        labelmex.marker_flood(bad, np.ones((3, 3), bool))
    with pytest.raises(TypeError, match=rf"^the mask has dtype .*; give a 2-D array of dtype bool, {LABEL_DTYPE_LIST} "):
        labelmex.marker_flood(np.zeros((3, 3), np.int32), bad)
    # The plug-in as it is takes only what the host has a class for.
    with pytest.raises(TypeError, match=r"^image: dtype .* is not supported"):
        labelmex.fragment_merge(bad, as_host=True)


@pytest.mark.parametrize("shape", [(), (5,), (2, 3, 4), (3, 1, 4)])
def test_anything_not_2d_raises_value_error(shape):
    with pytest.raises(ValueError, match=r"^the label image is .*not 2-D"):
        labelmex.fragment_merge(np.ones(shape, np.int32))
    with pytest.raises(ValueError, match=r"^the mask is .*not 2-D"):
        labelmex.marker_flood(np.ones((3, 4), np.int32), np.ones(shape, bool))
    with pytest.raises(ValueError, match=rf"^image must be a 2-D array, not {len(shape)}-D$"):
        labelmex.fragment_merge(np.ones(shape, np.int32), as_host=True)


# (dtype, values as (row, column, value), message): the first value that does
# not fit, in row-major order, is named, and all are counted.
MISFITS = [
    ("int64", [(4, 0, 2**31), (2, 3, 2**31)], r"value 2147483648 at row 2, column 3 \(0-based\) does not fit int32 \(2 pixels in all\)"),
    ("int64", [(1, 1, -2**31 - 1)], r"value -2147483649 at row 1, column 1 \(0-based\) does not fit int32 \(1 pixel in all\)"),
    ("uint64", [(0, 5, 2**64 - 1), (3, 2, 2**31)],
     r"value 18446744073709551615 at row 0, column 5 \(0-based\) does not fit int32 \(2 pixels in all\)"),
]
LABEL_RANGE = "; labels must lie in -2147483648..2147483647"


@pytest.mark.parametrize("dtype, values, where", MISFITS)
def test_int64_outside_int32_is_refused_with_first_value_and_place(dtype, values, where):
    image = np.ones((5, 6), dtype=dtype)
    for r, c, v in values:
        image[r, c] = v
    with pytest.raises(ValueError, match=rf"^{where}{re.escape(LABEL_RANGE)}$"):
        labelmex.fragment_merge(image)
    with pytest.raises(ValueError, match=rf"^{where}{re.escape(LABEL_RANGE)}$"):
        labelmex.marker_flood(np.asfortranarray(image), np.ones((5, 6), bool))
    # The host's own narrowing, as_host, words it the same behind the argument's name.
    with pytest.raises(ValueError, match=rf"^image: {where}{re.escape(LABEL_RANGE)}$"):
        labelmex.fragment_merge(image, as_host=True)


def test_python_ints_and_lists_are_taken_as_int64():
    np.testing.assert_array_equal(labelmex.fragment_merge([[1, 0, 1]]), [[1, 0, 0]])
    with pytest.raises(ValueError, match="value 4294967296 at row 0, column 1"):
        labelmex.fragment_merge([[1, 2**32]])


def test_big_endian_arrays_are_read_by_value():
    image = split_labels(2)
    swapped = image.astype(">u2")
    np.testing.assert_array_equal(labelmex.fragment_merge(swapped), labelmex.fragment_merge(image))


def test_orientation_decides_ties_and_comes_back_as_given():
    # (0, 0) hears from the next row (5) before the next column (7); (1, 1)
    # from the previous column (5) before the previous row (7).
    labels = labelmex.marker_flood(np.array([[0, 7], [5, 0]]), np.ones((2, 2), bool))
    np.testing.assert_array_equal(labels, [[5, 7], [5, 5]])
    transposed = labelmex.marker_flood(np.array([[0, 5], [7, 0]]), np.ones((2, 2), bool))
    np.testing.assert_array_equal(transposed, [[7, 5], [7, 7]])


@pytest.mark.parametrize("seed", range(4))
def test_marker_flood_matches_the_plain_reference(seed):
    markers, mask = markers_and_mask(seed, shape=(17, 23))
    labels, distance = labelmex.marker_flood(markers, mask, distance=True)
    expected_labels, expected_distance = marker_flood_reference(markers, mask)
    np.testing.assert_array_equal(labels, expected_labels)
    np.testing.assert_array_equal(distance, expected_distance)
    np.testing.assert_array_equal(labelmex.marker_flood(markers, mask), labels)


def layouts(a):
    """The same 2-D values in other layouts: (name, array)."""
    big = np.zeros((a.shape[0] * 2, a.shape[1] * 3), a.dtype)
    big[::2, ::3] = a
    flipped = np.ascontiguousarray(a[::-1, ::-1])
    yield "C order", np.ascontiguousarray(a)
    yield "Fortran order", np.asfortranarray(a)
    yield "strided view", big[::2, ::3]
    yield "reversed view", flipped[::-1, ::-1]
    yield "transposed view", np.ascontiguousarray(a.T).T
    yield "read-only", np.frombuffer(np.ascontiguousarray(a).tobytes(), a.dtype).reshape(a.shape)


def test_every_layout_gives_the_same_results_and_is_left_unchanged():
    image = split_labels(3)
    markers, mask = markers_and_mask(3)
    repaired = labelmex.fragment_merge(image)
    grown, distance = labelmex.marker_flood(markers, mask, distance=True)
    for (name, i), (_, mk), (_, ms) in zip(layouts(image), layouts(markers), layouts(mask)):
        before = (i.copy(), mk.copy(), ms.copy())
        np.testing.assert_array_equal(labelmex.fragment_merge(i), repaired, err_msg=name)
        g, d = labelmex.marker_flood(mk, ms, distance=True)
        np.testing.assert_array_equal(g, grown, err_msg=name)
        np.testing.assert_array_equal(d, distance, err_msg=name)
        for original, now in zip(before, (i, mk, ms)):
            np.testing.assert_array_equal(now, original, err_msg=name)


def test_broadcast_views_with_zero_strides():
    mask = np.broadcast_to(np.array([True]), (4, 6))
    markers = np.zeros((4, 6), np.int32)
    markers[2, 3] = 9
    np.testing.assert_array_equal(labelmex.marker_flood(markers, mask), np.full((4, 6), 9))


def test_results_are_fortran_ordered_int32_and_float64_arrays_of_their_own():
    markers, mask = markers_and_mask(4)
    labels, distance = labelmex.marker_flood(markers, mask, distance=True)
    assert labels.shape == distance.shape == markers.shape
    assert labels.dtype == np.int32 and distance.dtype == np.float64
    assert labels.flags.f_contiguous and distance.flags.f_contiguous
    assert labels.flags.writeable
    first = labels.copy()
    labels[:] = 0
    np.testing.assert_array_equal(labelmex.marker_flood(markers, mask), first)


def test_docstring_examples():
    result = doctest.testmod(labelmex.plugins, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.attempted >= 5
    assert result.failed == 0
