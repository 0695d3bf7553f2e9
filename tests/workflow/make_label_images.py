#!/usr/bin/python3
"""Writes COUNT seeded synthetic label images (uint16 TIFF, SIZE x SIZE) to
DIR: cells grown around random seeds, with background between them, and
some labels given a stray piece inside a neighbouring cell, so that
fragment-merge has work to do.

    make_label_images.py DIR COUNT SIZE [SEED]
"""
import sys
from pathlib import Path

import numpy as np
import tifffile
from scipy.spatial import cKDTree


def label_image(size, rng):
    cells = max(4, size * size // 900)
    seeds = rng.uniform(0, size, (cells, 2))
    rows, cols = np.mgrid[0:size, 0:size]
    distance, nearest = cKDTree(seeds).query(np.column_stack([rows.ravel(), cols.ravel()]))
    labels = (nearest + 1).astype(np.uint16).reshape(size, size)
    labels[distance.reshape(size, size) > 14] = 0
    # Stray pieces: a small square of one label inside another's cell.
    for label in rng.choice(np.arange(1, cells + 1), size=cells // 8, replace=False):
        r, c = rng.integers(2, size - 6, 2)
        labels[r:r + rng.integers(1, 4), c:c + rng.integers(1, 4)] = label
    return labels


def main():
    folder, count, size = Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 2026
    folder.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(seed)
    for k in range(count):
        tifffile.imwrite(folder / f"plate_{k:03d}.tif", label_image(size, rng))


if __name__ == "__main__":
    main()
