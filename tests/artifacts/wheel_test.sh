#!/usr/bin/env bash
# The Python wheel, built by pip from a copy of the source tree as a user
# builds it (offline, with the system's numpy, pybind11 and setuptools), and
# installed into a fresh virtual environment: the package imports from
# there with real copies of its plug-ins, host libraries and command, and
# the console script labelmex runs that command as the build tree's runs.
# Then the wheel without the command (LABELMEX_COMMAND=OFF), built with
# pkg-config's libraries out of sight: no command and no console script,
# the package alone.
#   wheel_test.sh SOURCE_DIR PYTHON VERSION BUILD_LABELMEX WORK
set -euo pipefail
source_dir=$1 python=$2 version=$3 build_labelmex=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "wheel test: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/src" "$work/no-pkg-config"

# A copy, because pip builds in the tree it is given.
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude='*.egg-info' --exclude=__pycache__ -cf - . |
  tar -C "$work/src" -xf -

# build_wheel FOLDER [NAME=VALUE ...]: one wheel from scratch into
# $work/FOLDER, with NAME=VALUE in the environment; sets $wheel.
build_wheel() {
  local folder=$1
  shift
  rm -rf "$work/src/build-pip"
  env "$@" "$python" -m pip wheel --no-build-isolation --no-index --no-deps --wheel-dir "$work/$folder" "$work/src" \
    > "$work/$folder.log" 2>&1 || fail "pip wheel $*: $(tail -40 "$work/$folder.log")"
  local wheels=("$work/$folder"/*.whl)
  [ ${#wheels[@]} -eq 1 ] && [ -f "${wheels[0]}" ] || fail "pip wheel $* made ${wheels[*]}"
  wheel=${wheels[0]}
  case $(basename "$wheel") in
    labelmex-"$version"-*.whl) ;;
    *) fail "the wheel $(basename "$wheel") does not carry the version $version" ;;
  esac
}

# fresh_venv FOLDER: a virtual environment with the system's site packages
# (numpy) and the wheel installed offline.
fresh_venv() {
  "$python" -m venv --system-site-packages "$work/$1"
  "$work/$1/bin/pip" install --quiet --no-index "$wheel" > "$work/$1.log" 2>&1 || fail "pip install: $(cat "$work/$1.log")"
}

# check_package VENV COMMAND: imports labelmex in VENV, from elsewhere, and
# prints the folder it came from; COMMAND says whether it must carry one.
check_package() {
  (cd "$work" && env -u PYTHONPATH "$work/$1/bin/python" - "$work/$1" "$version" "$2" <<'PY'
import importlib.metadata, os, sys
import numpy as np
import labelmex

venv, version, with_command = sys.argv[1], sys.argv[2], sys.argv[3] == "yes"
here = os.path.dirname(labelmex.__file__)
assert here.startswith(venv + os.sep), here
assert labelmex.__version__ == version == importlib.metadata.version("labelmex"), (labelmex.__version__, version)
files = ["libmx.so", "libmex.so", "libembedded_host.so", "plugins/marker_flood_mex.so", "plugins/fragment_merge_mex.so"]
for name in files + (["bin/labelmex"] if with_command else []):
    path = os.path.join(here, name)
    assert os.path.isfile(path) and not os.path.islink(path), path
assert os.path.exists(os.path.join(here, "bin")) == with_command, "bin/ in a package built without the command"
scripts = [e.name for e in importlib.metadata.distribution("labelmex").entry_points if e.group == "console_scripts"]
assert scripts == (["labelmex"] if with_command else []), scripts
image = np.array([[1, 1, 0, 1], [0, 0, 0, 0], [2, 0, 0, 0]], dtype=np.uint8)
np.testing.assert_array_equal(labelmex.fragment_merge(image), [[1, 1, 0, 0], [0, 0, 0, 0], [2, 0, 0, 0]])
labels, steps = labelmex.marker_flood(np.array([[3, 0, 0]]), np.ones((1, 3), bool), distance=True)
np.testing.assert_array_equal(steps, [[0, 1, 2]])
print(here)
PY
  ) || fail "the package installed from $(basename "$wheel") into $1"
}

build_wheel wheel
fresh_venv venv
package=$(check_package venv yes)
[ -x "$work/venv/bin/labelmex" ] || fail "no console script labelmex in the virtual environment"
"$here/check_command.sh" "$work/venv/bin/labelmex" "$package/bin/labelmex" "$package" "$build_labelmex" "$work/command"

build_wheel wheel-without-command LABELMEX_COMMAND=OFF PKG_CONFIG_LIBDIR="$work/no-pkg-config"
fresh_venv venv-without-command
check_package venv-without-command no > /dev/null
[ ! -e "$work/venv-without-command/bin/labelmex" ] || fail "a console script labelmex without the command"
echo "wheel test: passed"
