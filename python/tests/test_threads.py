"""Calls from many threads at once give what the same calls give one after
another: the host keeps each thread's call apart."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import labelmex
from label_images import markers_and_mask, split_labels


def test_concurrent_calls_equal_serial_calls():
    images = [split_labels(k, shape=(150 + k, 200), labels=300) for k in range(12)]
    floods = [markers_and_mask(k, shape=(120, 90 + k)) for k in range(12)]
    # Refusals and out-of-int32 values mixed in: an error on one thread
    # leaves the calls of the others alone.
    images[3] = images[3].astype(np.float64)
    images[3][5, 5] = -1
    images[7] = images[7].astype(np.int64)
    images[7][0, 1] = 2**40

    def repair(image):
        try:
            return labelmex.fragment_merge(image)
        except ValueError as error:
            return type(error), str(error)

    def grow(flood):
        return labelmex.marker_flood(*flood, distance=True)

    serial_repairs = [repair(i) for i in images]
    serial_floods = [grow(f) for f in floods]
    assert serial_repairs[3] == (ValueError, "1 pixel with a negative label; the first, at row 5, column 5 (0-based), "
                                             "holds -1.0; labels are positive, and 0 is background")
    assert serial_repairs[7][0] is ValueError

    with ThreadPoolExecutor(max_workers=8) as pool:
        repairs = [pool.submit(repair, i) for i in images * 4]
        grown = [pool.submit(grow, f) for f in floods * 4]
        for k, future in enumerate(repairs):
            expected = serial_repairs[k % len(images)]
            if isinstance(expected, tuple):
                assert future.result() == expected
            else:
                np.testing.assert_array_equal(future.result(), expected)
        for k, future in enumerate(grown):
            labels, distance = future.result()
            np.testing.assert_array_equal(labels, serial_floods[k % len(floods)][0])
            np.testing.assert_array_equal(distance, serial_floods[k % len(floods)][1])
