#!/usr/bin/env bash
# Installs what the build needs (Debian packages), configures into build/,
# builds everything and runs every test: the embedded host's, the labelmex
# command's, GNU Octave's and the differential ones, and valgrind's; then
# the same embedded-host and command tests once more built with ASan and
# UBSan (clang, build-sanitize/), with the fuzz corpora replayed there.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize
