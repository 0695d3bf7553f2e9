"""Seeded label images for the tests, and a plain reference of marker
flooding written over numpy indices."""

import numpy as np


def split_labels(seed, shape=(48, 64), labels=20):
    """Rectangles of labels 1..labels, then stray pieces of those labels
    dropped over them, so that many labels come in several pieces."""
    rng = np.random.default_rng(seed)
    m, n = shape
    image = np.zeros(shape, np.int32)
    for label in range(1, labels + 1):
        r, c = rng.integers(0, m - 2), rng.integers(0, n - 2)
        h, w = rng.integers(2, 9, size=2)
        image[r:r + h, c:c + w] = label
    for _ in range(labels):
        r, c = rng.integers(0, m), rng.integers(0, n)
        h, w = rng.integers(1, 3, size=2)
        image[r:r + h, c:c + w] = rng.integers(1, labels + 1)
    return image


def corner_pairs(m, dtype=np.uint32):
    """Label k at (r, c) in the top half and at (m-1-r, m-1-c): m*m/2 labels,
    each in two pieces whose box reaches across the middle of the image, so
    that the repair's windows cover the image thousands of times."""
    top = np.arange(1, m // 2 * m + 1, dtype=dtype).reshape(m // 2, m)
    return np.vstack([top, top[::-1, ::-1]])


def markers_and_mask(seed, shape=(48, 64)):
    """Sparse markers, negative ones included, and a mask with holes."""
    rng = np.random.default_rng(seed)
    values = rng.integers(-3, 30, shape)
    markers = np.where(rng.random(shape) < 0.03, values, 0).astype(np.int32)
    mask = rng.random(shape) < 0.7
    return markers, mask


def marker_flood_reference(markers, mask):
    """Labels and distances as the plug-in defines them: passes over the
    pixels in column-major order, candidates from the previous column,
    previous row, next row and next column, committed last first."""
    m, n = markers.shape
    grown = np.array(markers, dtype=np.int32)
    distance = np.where(grown != 0, 0.0, np.where(mask, np.inf, np.nan))
    passes = 0
    while True:
        passes += 1
        candidates = []
        for c in range(n):
            for r in range(m):
                if grown[r, c] != 0 or not mask[r, c]:
                    continue
                for rr, cc in ((r, c - 1), (r - 1, c), (r + 1, c), (r, c + 1)):
                    if 0 <= rr < m and 0 <= cc < n and grown[rr, cc] != 0:
                        candidates.append((r, c, grown[rr, cc]))
        if not candidates:
            return grown, distance
        for r, c, label in reversed(candidates):
            grown[r, c] = label
            distance[r, c] = passes
