"""Reads the command's default outputs in DIR with the readers users have.

Usage: read_default_outputs.py DIR

For each NAME of repaired, grown and distance, NAME.tif (written with the
default classes) must read back, through tifffile, scikit-image and
OpenCV, exactly as NAME.mat holds the plug-in's result. Exits with 77 when
a reader is missing.
"""
import pathlib
import sys

try:
    import cv2
    import numpy as np
    import scipy.io
    import skimage.io
    import tifffile
except ImportError as e:
    print(f"missing a reader: {e}")
    sys.exit(77)

folder = pathlib.Path(sys.argv[1])
expected_types = {"repaired": np.uint16, "grown": np.uint16, "distance": np.float32}
readers = {
    "tifffile": lambda f: tifffile.imread(f),
    "skimage.io": lambda f: skimage.io.imread(f),
    "cv2.IMREAD_UNCHANGED": lambda f: cv2.imread(str(f), cv2.IMREAD_UNCHANGED),
}
failures = []
for name, dtype in expected_types.items():
    variables = scipy.io.loadmat(folder / f"{name}.mat")
    result = next(v for k, v in variables.items() if not k.startswith("__"))
    for reader, read in readers.items():
        got = read(folder / f"{name}.tif")
        if got is None or got.dtype != dtype or got.shape != result.shape:
            failures.append(f"{reader} {name}.tif: {None if got is None else (got.dtype, got.shape)}, "
                            f"expected {np.dtype(dtype)} {result.shape}")
        elif not np.array_equal(got.astype(np.float64), result.astype(np.float64), equal_nan=True):
            failures.append(f"{reader} {name}.tif: values differ from {name}.mat")
    if name == "distance" and not (np.isinf(result).any() and np.isnan(result).any()):
        failures.append("the sample has no Inf or no NaN distance to check")
print("\n".join(failures) if failures else "every reader reads the default outputs exactly")
sys.exit(1 if failures else 0)
