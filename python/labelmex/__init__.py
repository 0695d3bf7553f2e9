"""The labelmex plug-ins for numpy arrays.

- ``fragment_merge(image)`` repairs labels split into several 4-connected
  pieces: the largest piece keeps the label, each smaller piece goes to the
  neighbouring label it touches most, or to 0.
- ``marker_flood(markers, mask, *, distance=False)`` grows marker labels through
  a mask, one 4-connected step per pass, and gives the step distances on
  request.

Both run the very plug-in files the labelmex command runs, through its
embedded host, and release the GIL while they run, so that calls on several
threads run at the same time. Like the command, they first refuse what the
plug-ins would change without a word (fractions, NaN, values outside int32,
negative labels for fragment_merge), with ValueError or TypeError naming
how many pixels and the first one, take masks of any numeric dtype, and
return labels in the dtype of an integer image (int32 for floating-point
ones). ``as_host=True`` calls the plug-in as a MATLAB call would; its
refusals raise PluginError with the plug-in's own message. A repair whose labels spread across the image warns
with SlowRepairWarning before it starts; Ctrl-C stops it with
KeyboardInterrupt.
"""

from ._host import __version__
from .errors import PluginError, SlowRepairWarning
from .plugins import fragment_merge, marker_flood

__all__ = ["PluginError", "SlowRepairWarning", "__version__", "fragment_merge", "marker_flood"]
