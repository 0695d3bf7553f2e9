"""Where the tests find the labelmex command and Octave's plug-ins: CTest
passes them in the environment; tests that need one skip without it."""

import os
import shutil

import pytest


@pytest.fixture(scope="session")
def command():
    path = os.environ.get("LABELMEX_COMMAND", "")
    if not os.access(path, os.X_OK):
        pytest.skip("no labelmex command (LABELMEX_COMMAND)")
    return path


@pytest.fixture(scope="session")
def octave():
    """(octave-cli, folder of the Octave plug-ins)."""
    folder = os.environ.get("LABELMEX_OCTAVE_DIR", "")
    cli = os.environ.get("OCTAVE_CLI") or shutil.which("octave-cli")
    if not folder or not os.path.exists(os.path.join(folder, "fragment_merge_mex.mex")):
        pytest.skip("no Octave plug-ins (LABELMEX_OCTAVE_DIR)")
    if not cli:
        pytest.skip("no octave-cli")
    return cli, folder
