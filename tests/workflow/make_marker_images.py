#!/usr/bin/python3
"""Writes COUNT seeded synthetic marker-flood pairs, SIZE x SIZE, named
plate_000 ...: markers (uint16 TIFF, a few pixels of each cell of
make_label_images.py's label images) to MARKER_DIR, and masks (the cells'
foreground) to MASK_DIR, as the tools that make them write them: most as
PNG 0/255, every third as a 0/1 TIFF, every fifth as a .mat variable.

    make_marker_images.py MARKER_DIR MASK_DIR COUNT SIZE [SEED]
"""
import sys
from pathlib import Path

import numpy as np
import scipy.io
import tifffile
from PIL import Image

from make_label_images import label_image


def main():
    markers_dir, masks_dir = Path(sys.argv[1]), Path(sys.argv[2])
    count, size = int(sys.argv[3]), int(sys.argv[4])
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 2027
    markers_dir.mkdir(parents=True, exist_ok=True)
    masks_dir.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(seed)
    for k in range(count):
        labels = label_image(size, rng)
        markers = np.where(rng.random(labels.shape) < 0.004, labels, 0).astype(np.uint16)
        inside = labels > 0
        name = f"plate_{k:03d}"
        tifffile.imwrite(markers_dir / f"{name}.tif", markers)
        if k % 5 == 2:
            scipy.io.savemat(masks_dir / f"{name}.mat", {"mask": inside})
        elif k % 3 == 1:
            tifffile.imwrite(masks_dir / f"{name}.tif", inside.astype(np.uint8))
        else:
            Image.fromarray(inside.astype(np.uint8) * 255).save(masks_dir / f"{name}.png")


if __name__ == "__main__":
    main()
