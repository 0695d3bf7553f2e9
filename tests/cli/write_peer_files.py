"""Writes the reference label image of DIR as other tools write label images.

Usage: write_peer_files.py DIR

DIR/reference.u16 holds the image (little-endian uint16, row-major) and
DIR/reference.shape its rows and columns. Exits with 77 when a writer is
missing, so that the caller can skip rather than fail.
"""
import pathlib
import sys

try:
    import numpy as np
    import tifffile
    from PIL import Image
except ImportError as e:
    print(f"missing a peer writer: {e}")
    sys.exit(77)

folder = pathlib.Path(sys.argv[1])
rows, cols = (int(v) for v in (folder / "reference.shape").read_text().split())
image = np.fromfile(folder / "reference.u16", dtype="<u2").reshape(rows, cols)

# Tiles smaller than the image, in both directions, edge tiles partly used.
tifffile.imwrite(folder / "tiled.tif", image, tile=(16, 16))
# A leading channel axis of 1, as numpy stacks keep it, and a trailing one.
tifffile.imwrite(folder / "channel_first.tif", image[np.newaxis], photometric="minisblack")
tifffile.imwrite(folder / "channel_last.tif", image[:, :, np.newaxis], photometric="minisblack")
# numpy's default integer.
tifffile.imwrite(folder / "int64.tif", image.astype(np.int64))
# Three pages, and an ImageJ hyperstack of two time points.
# (Three planes alone would be taken for RGB, so say they are grey.)
tifffile.imwrite(folder / "stack.tif", np.stack([image, image, image]), photometric="minisblack")
tifffile.imwrite(folder / "hyperstack.tif", np.stack([image, image])[:, np.newaxis, np.newaxis], imagej=True)
# A palette PNG: the indices are the labels, the colours are for people.
palette = Image.fromarray(image.astype(np.uint8), mode="P")
palette.putpalette([(k * 37) % 256 for k in range(768)])
palette.save(folder / "palette.png")
# An animated PNG (APNG) of two frames, which plain PNG readers show as its first.
frames = [Image.fromarray(image.astype(np.uint8)), Image.fromarray((image + 1).astype(np.uint8))]
frames[0].save(folder / "animated.png", save_all=True, append_images=frames[1:])
