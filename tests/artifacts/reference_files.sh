#!/usr/bin/env bash
# Prints what `cmake --install` installs from BUILD_DIR, one path a line
# relative to the prefix, sorted: what a package made from the same build
# must hold, file for file.
#   reference_files.sh CMAKE BUILD_DIR WORK
set -euo pipefail
cmake=$1 build=$2 work=$3
rm -rf "$work"
"$cmake" --install "$build" --prefix "$work" > /dev/null
(cd "$work" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
