#!/usr/bin/env bash
# The main job on the embedded host: builds labelmex if needed, then writes
# the demo sample, runs both plug-ins on it and writes the pictures.
#   tools/demo.sh [DIR]      (default: labelmex-demo)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -x "$root/build/bin/labelmex" ] || [ ! -f "$root/build/plugins/fragment_merge_mex.so" ]; then
  "$root/tools/install_deps.sh"
  cmake --preset default -S "$root" > /dev/null
  cmake --build "$root/build" --target labelmex
fi
exec "$root/build/bin/labelmex" demo "${1:-labelmex-demo}"
