#!/usr/bin/env bash
# Installs what the build needs (Debian packages), configures into build/,
# builds everything and runs every test: the embedded host's, the labelmex
# command's, GNU Octave's and the differential ones, and valgrind's; then
# the same embedded-host and command tests once more built with ASan and
# UBSan (clang, build-sanitize/), with the fuzz corpora replayed there;
# then everything built with clang, every warning an error (build-clang/,
# whose tests are the first build's); then the plug-ins, the embedded host
# and their tests built for Windows x64 (build-windows/, run under Wine) and
# Linux ARM64 (build-arm64/, run under qemu-aarch64).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize
cmake --preset clang
cmake --build --preset clang
for preset in windows-mingw linux-arm64; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
