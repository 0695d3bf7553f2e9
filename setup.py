"""Builds the labelmex Python package with CMake.

CMake builds the extension labelmex._host, the plug-ins, the embedded
host's libraries and the labelmex command, and installs them with the
package's Python files as one folder (its install component "python");
setuptools packs that folder, and the console script labelmex runs the
command in it. The version is the CMake project's, as the labelmex command
reports it.

The command needs CLI11, nlohmann-json, libtiff, libpng, matio, libxml2 and
zlib to build (and the last five to run). LABELMEX_COMMAND=OFF in the environment
builds the package without the command and its console script, with
numpy, pybind11 and a C++ compiler alone:

    LABELMEX_COMMAND=OFF pip install --no-build-isolation --no-index .
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(labelmex VERSION (\S+)", f.read()).group(1)


def with_command():
    """LABELMEX_COMMAND from the environment, as CMake reads a boolean."""
    value = os.environ.get("LABELMEX_COMMAND", "ON").strip().upper()
    if value in ("ON", "1", "YES", "TRUE", "Y"):
        return True
    if value in ("OFF", "0", "NO", "FALSE", "N", ""):
        return False
    sys.exit(f"setup.py: LABELMEX_COMMAND={os.environ['LABELMEX_COMMAND']}: say ON or OFF")


COMMAND = with_command()


class cmake_build_ext(build_ext):
    def build_extension(self, ext):
        package_dir = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        prefix = os.path.dirname(package_dir)
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        # The package and the command: neither Octave nor the tests.
        configure = ["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DLABELMEX_PYTHON=ON", "-DLABELMEX_COMMAND=" + ("ON" if COMMAND else "OFF"),
                     "-DLABELMEX_OCTAVE=OFF", "-DLABELMEX_TESTS=OFF", "-DLABELMEX_BENCHMARKS=OFF",
                     "-DPython3_EXECUTABLE=" + sys.executable]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        targets = ["_host"] + (["labelmex"] if COMMAND else [])
        subprocess.run(["cmake", "--build", build, "--target", *targets], check=True)
        if not COMMAND:
            # Nor the command of an earlier build in this tree.
            shutil.rmtree(os.path.join(package_dir, "bin"), ignore_errors=True)
        subprocess.run(["cmake", "--install", build, "--component", "python", "--prefix", prefix],
                       check=True)


setup(
    version=project_version(),
    packages=["labelmex"],
    package_dir={"": "python"},
    ext_modules=[Extension("labelmex._host", sources=[])],
    entry_points={"console_scripts": ["labelmex = labelmex._command:main"]} if COMMAND else {},
    cmdclass={"build_ext": cmake_build_ext},
    # Keeps setuptools' build folder apart from CMake's build/.
    options={"build": {"build_base": "build-pip"}},
    zip_safe=False,
)
