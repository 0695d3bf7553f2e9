"""fragment_merge and marker_flood: one plug-in call each."""

import os
import warnings

import numpy

from . import _host
from .errors import SlowRepairWarning, failure

# The plug-ins lie in plugins/ beside this file: links to the build tree's
# plug-ins, or the copies an installed package carries (where the bundled
# command, in bin/, finds them too).
_PLUGINS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plugins")
_MARKER_FLOOD = _host.Plugin(os.path.join(_PLUGINS, "marker_flood_mex.so"))
_FRAGMENT_MERGE = _host.Plugin(os.path.join(_PLUGINS, "fragment_merge_mex.so"))


def _argument(value, name):
    return _host.to_host(numpy.asarray(value), name)


def _call(plugin, nlhs, args, fail_allocation=0):
    message, results = plugin.call(nlhs, args, fail_allocation=fail_allocation)
    if message is not None:
        raise failure(message)
    return results


def fragment_merge(image):
    """Repairs labels split into several 4-connected pieces.

    For each label in ascending order, the largest 4-connected piece keeps
    the label; every smaller piece goes to the neighbouring label it shares
    most pixel sides with (of equally touched labels, the lowest), or to 0
    when it touches none. Pixels on the image's outer edge count no
    contacts. Later labels see the earlier rewrites.

    Parameters
    ----------
    image : 2-D array_like
        Labels, 0 for background. float64 and float32 values are truncated
        toward zero (NaN and values beyond int32 become -2**31, which is
        refused as negative); int8 to uint32 are taken as they are (uint32
        values of 2**31 and above wrap to negative); int64 and uint64 must
        fit int32. Any memory order or strided view; never modified.

    Returns
    -------
    numpy.ndarray
        int32, the shape of ``image``, Fortran-ordered.

    Raises
    ------
    PluginError
        The plug-in's refusal, e.g. "Invalid Label Number (nb < 0)" or
        "Invalid input image type" (bool, for one).
    TypeError, ValueError
        A dtype without a host class, or an array that is not 2-D, or an
        int64 value that does not fit int32 (before any call).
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
           [0, 0, 0, 0, 0, 0, 0]], dtype=int32)
    """
    argument = _argument(image, "image")
    note = _host.repair_warning(argument)
    if note is not None:
        warnings.warn(note, SlowRepairWarning, stacklevel=2)
    (out,) = _call(_FRAGMENT_MERGE, 1, [argument])
    return out


def marker_flood(markers, mask, *, distance=False):
    """Grows marker labels through a mask, one 4-connected step per pass.

    Every mask pixel that a marker reaches through 4-connected mask pixels
    takes the label of a marker fewest steps away. Ties within a pass go to
    the neighbour met first in the order: previous column, previous row,
    next row, next column. Marker pixels keep their labels (negative ones
    included) whether or not they lie in the mask.

    Parameters
    ----------
    markers : 2-D array_like
        Marker labels, 0 where there is none; dtypes as for
        ``fragment_merge``.
    mask : 2-D array_like of bool
        Where labels may grow, the shape of ``markers``. Only bool is
        accepted, as the plug-in accepts only logical masks: pass
        ``mask != 0`` for a numeric one.
    distance : bool, keyword only
        Also return the step distances.

    Returns
    -------
    labels : numpy.ndarray
        int32, the shape of ``markers``, Fortran-ordered.
    distance : numpy.ndarray, only with ``distance=True``
        float64: 0 at markers, the number of steps at reached pixels, +inf at
        mask pixels no marker reaches, NaN outside the mask.

    Raises
    ------
    PluginError
        The plug-in's refusal, e.g. "Input matrix dimension mismatch." or
        the "Useage" message for a mask that is not bool.
    TypeError, ValueError, MemoryError
        As for ``fragment_merge``.

    Example
    -------
    >>> import numpy as np, labelmex
    >>> labels, steps = labelmex.marker_flood(np.array([[5, 0, 0, 0, 7]], dtype=np.uint8),
    ...                                       np.ones((1, 5), dtype=bool), distance=True)
    >>> labels
    array([[5, 5, 5, 7, 7]], dtype=int32)
    >>> steps
    array([[0., 1., 2., 1., 0.]])
    """
    nlhs = 2 if distance else 1
    results = _call(_MARKER_FLOOD, nlhs, [_argument(markers, "markers"), _argument(mask, "mask")])
    return tuple(results) if distance else results[0]
