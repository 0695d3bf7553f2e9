#!/usr/bin/env bash
# The main job on the embedded host: installs what building and running the
# command needs (tools/install_deps.sh command: compiler, CMake, Ninja and
# the command's libraries, nothing the tests need), builds the command and
# its plug-ins alone (the command preset, into build-command/), then writes
# the demo sample, runs both plug-ins on it and writes the pictures.
#   tools/demo.sh [DIR]      (default: labelmex-demo)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install_deps.sh" command
if [ ! -f "$root/build-command/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset command > /dev/null)
fi
(cd "$root" && cmake --build --preset command)
exec "$root/build-command/bin/labelmex" demo "${1:-labelmex-demo}"
