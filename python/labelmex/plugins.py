"""fragment_merge and marker_flood: one plug-in call each, with the
arguments checked and converted first (arguments.py)."""

from __future__ import annotations

import os
import warnings
from typing import Literal, Tuple, Union, overload

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _host
from .arguments import check_connectivity, check_keep_cleared, fit_kept_labels, label_image, mask_image, result_like
from .errors import SlowRepairWarning, failure

# The plug-ins lie in plugins/ beside this file: links to the build tree's
# plug-ins, or the copies an installed package carries (where the bundled
# command, in bin/, finds them too).
_PLUGINS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plugins")
_MARKER_FLOOD = _host.Plugin(os.path.join(_PLUGINS, "marker_flood_mex.so"))
_FRAGMENT_MERGE = _host.Plugin(os.path.join(_PLUGINS, "fragment_merge_mex.so"))


def _call(plugin: _host.Plugin, nlhs: int, args: list, fail_allocation: int = 0) -> list:
    message, results = plugin.call(nlhs, args, fail_allocation=fail_allocation)
    if message is not None:
        raise failure(message)
    return results


def fragment_merge(image: ArrayLike, *, keep_cleared: int = 0, connectivity: int = 1,
                   as_host: bool = False) -> NDArray[np.integer]:
    """Repairs labels split into several 4-connected pieces.

    For each label in ascending order, the largest 4-connected piece keeps
    the label; every smaller piece goes to the neighbouring label it shares
    most pixel sides with (of equally touched labels, the lowest), or to 0
    when it touches none. Pixels on the image's outer edge count no
    contacts. Later labels see the earlier rewrites.

    Parameters
    ----------
    image : array_like, 2-D, or (1, M, N) or (M, N, 1)
        Labels, 0 for background: whole numbers, none negative, within
        int32, of dtype float32, float64, int8, uint8, int16, uint16,
        int32, uint32, int64 or uint64. Any memory order or strided view;
        never modified.
    keep_cleared : int, keyword only
        After the repair (which is done as ever), each piece it cleared
        that has at least this many pixels gets a label of its own, above
        the image's largest, numbered in column order of the pieces' first
        pixels; smaller ones stay 0. 0 or False (the default) keeps none,
        True every one. For tiled segmentations, where the smaller half of
        a nucleus cut at a tile border touches no other label; a size above
        that of noise specks leaves those cleared. The same as the labelmex
        command's ``--keep-cleared MIN_PIXELS``.
    connectivity : int, keyword only
        1, scikit-image's name for 4-neighbours, the only connectivity of
        labelmex; any other value raises ValueError.
    as_host : bool, keyword only
        Pass the image to the plug-in fragment_merge_mex as a MATLAB call
        would, with nothing checked: float values truncated toward zero,
        NaN and values beyond int32 becoming -2**31 (refused as negative),
        uint32 of 2**31 and more wrapping to negative; int64 and uint64 go
        as int32 when they fit. The result is then the plug-in's int32
        array, and its refusals are PluginError with its own messages.

    Returns
    -------
    numpy.ndarray
        The repaired labels, the shape of ``image``, Fortran-ordered: of
        the dtype of ``image`` when that is an integer dtype (uint16 in,
        uint16 out; int64 in, int64 out: every value is one of the image's,
        or 0, or a new label of ``keep_cleared``), int32 for float32 and
        float64 images (and with ``as_host=True``).

    Raises
    ------
    ValueError
        Before any call, with a sentence saying what is wrong and what is
        taken: values the plug-in's int32 conversion would change (NaN,
        infinities, fractions, values outside int32) or negative labels,
        with how many pixels and the first one's row and column (from 0);
        an empty image; one that is not 2-D (an RGB picture, a stack); a
        connectivity other than 1; a keep_cleared that is not a size. After
        the call: new labels of keep_cleared beyond what the image's dtype
        holds (or beyond int32).
    TypeError
        Before any call: a bool image (a mask), a complex one, or a dtype
        not listed above.
    PluginError
        With ``as_host=True``: the plug-in's refusal, e.g. "Invalid Label
        Number (nb < 0)".
    MemoryError
        The plug-in ran out of memory.
    KeyboardInterrupt
        Ctrl-C stopped the repair (at its next label).

    Warns
    -----
    SlowRepairWarning
        Before the call, when the labels' windows (each label's bounding
        box grown by one pixel) cover more than 100 times the image: labels
        spread across the image make the repair slow, minutes for a few
        thousand of them.

    Notes
    -----
    When the largest label exceeds the number of pixels (sparse ids, say
    up to 9.5e7 in a 1024 x 1024 image), the plug-in is handed the labels'
    ranks (1, 2, 3, ... in the order of their values) and the result is
    mapped back, as the labelmex command does: the same result, with the
    plug-in's tables following the number of labels, not the largest.

    Example
    -------
    The stray pixel of label 1 touches label 2 and joins it:

    >>> import numpy as np, labelmex
    >>> image = np.array([[0, 0, 0, 0, 0, 0, 0],
    ...                   [0, 1, 1, 0, 1, 0, 0],
    ...                   [0, 1, 1, 0, 2, 2, 0],
    ...                   [0, 0, 0, 0, 2, 2, 0],
    ...                   [0, 0, 0, 0, 0, 0, 0]], dtype=np.uint8)
    >>> labelmex.fragment_merge(image)
    array([[0, 0, 0, 0, 0, 0, 0],
           [0, 1, 1, 0, 2, 0, 0],
           [0, 1, 1, 0, 2, 2, 0],
           [0, 0, 0, 0, 2, 2, 0],
           [0, 0, 0, 0, 0, 0, 0]], dtype=uint8)
    >>> labelmex.fragment_merge(image, as_host=True).dtype
    dtype('int32')
    """
    check_connectivity(connectivity)
    least = check_keep_cleared(keep_cleared)
    if as_host:
        array = np.asarray(image)
        argument = _host.to_host(array, "image")
    else:
        array = label_image(image, "fragment_merge", "label image", negatives_allowed=False)
        argument = _host.to_host(array, "image")
    ranks = _host.label_ranks(argument)
    call_argument = argument if ranks is None else ranks.ranks
    note = _host.repair_warning(call_argument)
    if note is not None:
        warnings.warn(note, SlowRepairWarning, stacklevel=2)
    (out,) = _call(_FRAGMENT_MERGE, 1, [call_argument])
    if ranks is not None:
        ranks.restore(out)
    if least > 0:
        _host.keep_cleared(argument, out, least)
    if as_host:
        return out
    if least > 0:
        fit_kept_labels(out, array)
    return result_like(out, array, np.shape(image))


@overload
def marker_flood(markers: ArrayLike, mask: ArrayLike, *, distance: Literal[False] = ..., connectivity: int = ...,
                 as_host: bool = ...) -> NDArray[np.integer]: ...


@overload
def marker_flood(markers: ArrayLike, mask: ArrayLike, *, distance: Literal[True], connectivity: int = ...,
                 as_host: bool = ...) -> Tuple[NDArray[np.integer], NDArray[np.float64]]: ...


def marker_flood(markers: ArrayLike, mask: ArrayLike, *, distance: bool = False, connectivity: int = 1,
                 as_host: bool = False) -> Union[NDArray[np.integer], Tuple[NDArray[np.integer], NDArray[np.float64]]]:
    """Grows marker labels through a mask, one 4-connected step per pass.

    Every mask pixel that a marker reaches through 4-connected mask pixels
    takes the label of a marker fewest steps away. Ties within a pass go to
    the neighbour met first in the order: previous column, previous row,
    next row, next column. Marker pixels keep their labels (negative ones
    included) whether or not they lie in the mask.

    Parameters
    ----------
    markers : array_like, 2-D, or (1, M, N) or (M, N, 1)
        Marker labels, 0 where there is none: whole numbers within int32,
        of the dtypes ``fragment_merge`` takes.
    mask : array_like, the size of ``markers``
        Where labels may grow: true or non-zero (NaN counts as non-zero),
        of dtype bool or any dtype of ``markers``, so that a threshold of a
        uint8 0/255 image or a float 0/1 mask serves as it is.
    distance : bool, keyword only
        Also return the step distances.
    connectivity : int, keyword only
        1 (4-neighbours), the only value taken, as for ``fragment_merge``.
    as_host : bool, keyword only
        Pass both to the plug-in marker_flood_mex as a MATLAB call would:
        the markers converted as ``fragment_merge`` describes, the mask
        taken only if bool; the labels come back as the plug-in's int32
        array, and its refusals are PluginError with its own messages.

    Returns
    -------
    labels : numpy.ndarray
        The grown labels, the shape of ``markers``, Fortran-ordered: of the
        dtype of ``markers`` when that is an integer dtype (every value is
        one of the markers', or 0), int32 for float32 and float64 markers
        (and with ``as_host=True``).
    distance : numpy.ndarray, only with ``distance=True``
        float64: 0 at markers, the number of steps at reached pixels, +inf at
        mask pixels no marker reaches, NaN outside the mask.

    Raises
    ------
    ValueError, TypeError
        Before any call, as for ``fragment_merge`` (negative markers are
        taken), and for a mask that is empty, not 2-D, complex, of another
        dtype or of another size than the markers; TypeError also for bool
        markers (the mask given first?).
    PluginError
        With ``as_host=True``: the plug-in's refusal, e.g. "Input matrix
        dimension mismatch." or the "Useage" message for a mask that is not
        bool.
    MemoryError
        The plug-in ran out of memory.

    Example
    -------
    >>> import numpy as np, labelmex
    >>> labels, steps = labelmex.marker_flood(np.array([[5, 0, 0, 0, 7]], dtype=np.uint8),
    ...                                       np.array([[255, 255, 255, 255, 255]], dtype=np.uint8), distance=True)
    >>> labels
    array([[5, 5, 5, 7, 7]], dtype=uint8)
    >>> steps
    array([[0., 1., 2., 1., 0.]])
    """
    check_connectivity(connectivity)
    nlhs = 2 if distance else 1
    if as_host:
        args = [_host.to_host(np.asarray(markers), "markers"), _host.to_host(np.asarray(mask), "mask")]
        results = _call(_MARKER_FLOOD, nlhs, args)
        return tuple(results) if distance else results[0]
    grown = label_image(markers, "marker_flood", "marker image", negatives_allowed=True)
    inside = mask_image(mask, grown)
    results = _call(_MARKER_FLOOD, nlhs, [_host.to_host(grown, "markers"), _host.to_host(inside, "mask")])
    labels = result_like(results[0], grown, np.shape(markers))
    if distance:
        return labels, results[1].reshape(np.shape(markers))
    return labels
