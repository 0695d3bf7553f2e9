"""Builds the labelmex Python package with CMake.

CMake builds the extension labelmex._host, the plug-ins and the embedded
host's libraries, and installs them with the package's Python files as one
folder (its install component "python"); setuptools packs that folder. The
version is the CMake project's, as the labelmex command reports it.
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


class cmake_build_ext(build_ext):
    def build_extension(self, ext):
        package_dir = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        prefix = os.path.dirname(package_dir)
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        # The package alone: it needs neither the command's libraries nor Octave.
        configure = ["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DLABELMEX_PYTHON=ON", "-DLABELMEX_COMMAND=OFF", "-DLABELMEX_OCTAVE=OFF",
                     "-DLABELMEX_TESTS=OFF", "-DLABELMEX_BENCHMARKS=OFF",
                     "-DPython3_EXECUTABLE=" + sys.executable]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", build, "--target", "_host"], check=True)
        subprocess.run(["cmake", "--install", build, "--component", "python", "--prefix", prefix],
                       check=True)


setup(
    version=project_version(),
    packages=["labelmex"],
    package_dir={"": "python"},
    ext_modules=[Extension("labelmex._host", sources=[])],
    cmdclass={"build_ext": cmake_build_ext},
    # Keeps setuptools' build folder apart from CMake's build/.
    options={"build": {"build_base": "build-pip"}},
    zip_safe=False,
)
