#!/usr/bin/env bash
# pip install of a copy of the source tree into a fresh virtual environment
# (with the system's site packages, for numpy), offline; then the package is
# imported from elsewhere and called, and must be the installed one.
#   pip_install_test.sh SOURCE_DIR PYTHON
set -euo pipefail
source_dir=$1
python=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy, because pip builds in the tree it is given.
mkdir "$work/src"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude='*.egg-info' -cf - . | tar -C "$work/src" -xf -
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-build-isolation --no-index "$work/src"

cd "$work"
env -u PYTHONPATH "$work/venv/bin/python" - "$work/venv" <<'PY'
import os, sys
import numpy as np
import labelmex

venv = sys.argv[1]
here = os.path.dirname(labelmex.__file__)
assert here.startswith(venv), here
for name in ("marker_flood_mex.so", "fragment_merge_mex.so", "libmx.so", "libmex.so", "libembedded_host.so"):
    path = os.path.join(here, name)
    assert os.path.isfile(path) and not os.path.islink(path), path
image = np.array([[1, 1, 0, 1], [0, 0, 0, 0], [2, 0, 0, 0]], dtype=np.uint8)
np.testing.assert_array_equal(labelmex.fragment_merge(image), [[1, 1, 0, 0], [0, 0, 0, 0], [2, 0, 0, 0]])
labels, steps = labelmex.marker_flood(np.array([[3, 0, 0]]), np.ones((1, 3), bool), distance=True)
np.testing.assert_array_equal(steps, [[0, 1, 2]])
print("labelmex", labelmex.__version__, "from", here)
PY
