"""What fragment_merge and marker_flood check and convert before a plug-in
call, as the labelmex command and the Octave and MATLAB wrappers do.

The plug-ins convert every label image to int32 the way a MATLAB call
would: 2.7 becomes 2, NaN -2**31, a uint32 of 3e9 a negative label. From a
numpy array that is a silent change of the caller's data, so such values
are refused, naming how many pixels and the first one; so are the slips the
plug-ins would answer with a message written for MATLAB (a mask given
first, an RGB picture). Each refusal is worded as its row of
tests/reference/wrapper_messages.md, the table the three front ends share.
"""

from __future__ import annotations

import numbers
from typing import Tuple

import numpy as np

from . import _host

# Every dtype a label or marker image may have, in the order the messages
# list them.
LABEL_DTYPES = ("float32", "float64", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64")
_LABEL_DTYPE_LIST = ", ".join(LABEL_DTYPES[:-1]) + " or " + LABEL_DTYPES[-1]
_MASK_DTYPE_LIST = "bool, " + _LABEL_DTYPE_LIST

_INT32_RANGE = "-2147483648..2147483647"


def check_connectivity(connectivity: object) -> None:
    """Refuses every connectivity but scikit-image's 1 (4-neighbours)."""
    if isinstance(connectivity, numbers.Integral) and not isinstance(connectivity, bool) and connectivity == 1:
        return
    raise ValueError("labelmex is 4-connected (pixels that touch only at a corner are not neighbours): "
                     f"connectivity=1 is the only value it takes, not {connectivity!r}; for labels that fit, "
                     "call skimage.measure.label(x, connectivity=1)")


def check_keep_cleared(keep_cleared: object) -> int:
    """The least size, in pixels, of a cleared piece that keeps a label of
    its own: 0 (or False) for none, True for 1 (every cleared piece)."""
    if isinstance(keep_cleared, numbers.Integral) and 0 <= keep_cleared <= 2147483647:
        return int(keep_cleared)
    raise ValueError("keep_cleared is the least size, in pixels, of a cleared piece that gets a label of its own: "
                     f"a whole number from 1 (True: every one) to 2147483647, or 0 (False: none), not {keep_cleared!r}")


def fit_kept_labels(out: np.ndarray, image: np.ndarray) -> None:
    """Refuses new labels that the dtype of `image`, which the result keeps,
    cannot hold."""
    if image.dtype.kind not in "iu" or out.size == 0:
        return
    largest, most = int(out.max()), int(np.iinfo(image.dtype).max)
    if largest > most:
        raise ValueError(f"keep_cleared: the new labels reach {largest}, beyond what the image's dtype "
                         f"{image.dtype} holds ({most}); give the image as a wider dtype "
                         "(image.astype(numpy.int32))")


def _size(shape: Tuple[int, ...]) -> str:
    return " x ".join(str(n) for n in shape)


def _pixels(count: int) -> str:
    return "1 pixel" if count == 1 else f"{count} pixels"


def _native(array: np.ndarray) -> np.ndarray:
    return array if array.dtype.isnative else array.astype(array.dtype.newbyteorder("="))


def _two_dimensional(array: np.ndarray, what: str) -> np.ndarray:
    """The 2-D image of `array`: itself, or without a leading or trailing
    axis of 1 (tifffile's (1, M, N) and (M, N, 1) images of one channel),
    as the labelmex command reads such files."""
    if array.size == 0:
        raise ValueError(f"the {what} is empty ({_size(array.shape)}); give a 2-D {what} of one pixel or more")
    if array.ndim == 3 and array.shape[0] == 1:
        return array[0]
    if array.ndim == 3 and array.shape[2] == 1:
        return array[:, :, 0]
    if array.ndim < 2:
        raise ValueError(f"the {what} is {array.ndim}-D, not 2-D; give a 2-D {what}, one value per pixel")
    if array.ndim > 2:
        raise ValueError(f"the {what} is {_size(array.shape)}, not 2-D (an RGB picture, or a stack of pages?); "
                         f"give a 2-D {what}, one value per pixel")
    return array


def label_image(value: object, fn: str, what: str, negatives_allowed: bool) -> np.ndarray:
    """The label or marker image `value` as a 2-D numpy array in native byte
    order, whose values the plug-in takes as they are; else TypeError or
    ValueError with the sentence of the slip. `fn` is the function called,
    `what` the argument ("label image", "marker image")."""
    array = np.asarray(value)
    if array.dtype == np.bool_:
        if what == "marker image":
            raise TypeError("the marker image is bool, like a mask; give the markers first (a numeric image, "
                            "0 where there is no marker), then the mask")
        raise TypeError("the label image is bool, a mask; give a label image of a numeric dtype "
                        "(skimage.measure.label(mask, connectivity=1) labels the 4-connected pieces of a mask)")
    if array.dtype.kind == "c":
        raise TypeError(f"the {what} is complex; give a real {what}")
    if array.dtype.kind not in "fiu" or array.dtype.name not in LABEL_DTYPES:
        raise TypeError(f"the {what} has dtype {array.dtype}; give a 2-D array of dtype {_LABEL_DTYPE_LIST}")
    array = _native(_two_dimensional(array, what))
    found = _host.first_misfit(array, negatives_allowed)
    if found is None:
        return array
    kind, count, row, column = found
    position = f"row {row}, column {column} (0-based)"
    value_text = str(array[row, column])
    if kind == "wide":
        raise ValueError(f"value {value_text} at {position} does not fit int32 ({_pixels(count)} in all); "
                         f"labels must lie in {_INT32_RANGE}")
    if kind == "negative":
        raise ValueError(f"{_pixels(count)} with a negative label; the first, at {position}, holds {value_text}; "
                         "labels are positive, and 0 is background")
    raise ValueError(f"{_pixels(count)} the conversion to int32 would change (NaN, infinities, fractions or values "
                     f"outside {_INT32_RANGE}); the first, at {position}, holds {value_text}; give as_host=True to "
                     f"pass them unchanged, as a call of {fn}_mex would")


def mask_image(value: object, markers: np.ndarray) -> np.ndarray:
    """The mask `value` as the plug-in takes it: 2-D bool, true where
    non-zero (NaN too), the size of `markers`."""
    array = np.asarray(value)
    if array.dtype.kind == "c":
        raise TypeError("the mask is complex; give a real mask")
    if array.dtype != np.bool_ and array.dtype.name not in LABEL_DTYPES:
        raise TypeError(f"the mask has dtype {array.dtype}; give a 2-D array of dtype {_MASK_DTYPE_LIST} "
                        "(non-zero inside)")
    array = _two_dimensional(array, "mask")
    if array.shape != markers.shape:
        raise ValueError(f"the mask is {_size(array.shape)} and the marker image {_size(markers.shape)}; "
                         "give them the same size")
    return array if array.dtype == np.bool_ else array != 0


def result_like(out: np.ndarray, image: np.ndarray, shape: Tuple[int, ...]) -> np.ndarray:
    """The plug-in's int32 labels `out` in the dtype of `image` when that is
    an integer dtype (every value is one of the image's, or 0, so it fits),
    int32 for floating-point images; in `shape`, the caller's."""
    if image.dtype.kind in "iu" and image.dtype != out.dtype:
        out = out.astype(image.dtype)
    return out.reshape(shape)
