#!/usr/bin/env bash
# The main job on the embedded host: installs what building and running the
# command needs (tools/install_deps.sh command: compiler, CMake, Ninja and
# the command's libraries, nothing the tests need), builds the command and
# its plug-ins alone into build-demo/, then writes the demo sample, runs both
# plug-ins on it and writes the pictures.
#   tools/demo.sh [DIR]      (default: labelmex-demo)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-demo"
"$root/tools/install_deps.sh" command
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DLABELMEX_TESTS=OFF -DLABELMEX_BENCHMARKS=OFF \
        -DLABELMEX_OCTAVE=OFF -DLABELMEX_PYTHON=OFF > /dev/null
fi
cmake --build "$build" --target labelmex
exec "$build/bin/labelmex" demo "${1:-labelmex-demo}"
