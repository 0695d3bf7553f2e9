"""The embedded host: host arrays from numpy arrays, and plug-in calls."""

from typing import List, Optional, Sequence, Tuple

import numpy as np

__version__: str


class HostArray:
    """A host array made from a numpy array."""


def to_host(array: np.ndarray, name: str) -> HostArray: ...


class Plugin:
    """A plug-in file, opened once."""

    def __init__(self, path: str) -> None: ...
    @property
    def path(self) -> str: ...
    def call(self, nlhs: int, args: Sequence[HostArray], fail_allocation: int = 0
             ) -> Tuple[Optional[str], List[np.ndarray]]: ...


def first_misfit(array: np.ndarray, negatives_allowed: bool) -> Optional[Tuple[str, int, int, int]]: ...


class LabelRanks:
    """Sparse labels as their ranks, and the way back."""

    @property
    def ranks(self) -> HostArray: ...
    def restore(self, result: np.ndarray) -> None: ...


def label_ranks(image: HostArray) -> Optional[LabelRanks]: ...


def keep_cleared(image: HostArray, result: np.ndarray, min_pixels: int) -> None: ...


def repair_warning(image: HostArray) -> Optional[str]: ...
