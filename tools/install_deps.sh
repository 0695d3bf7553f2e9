#!/usr/bin/env bash
# Installs the Debian packages labelmex builds and tests with, when missing
# (through sudo when not root).
set -euo pipefail
packages=(cmake g++ make ninja-build pkg-config libgtest-dev libbenchmark-dev valgrind
          octave-dev octave-image libcli11-dev nlohmann-json3-dev libtiff-dev libpng-dev libmatio-dev zlib1g-dev
          clang libclang-rt-14-dev
          python3 python3-dev python3-numpy python3-pytest python3-setuptools python3-pip python3-venv
          pybind11-dev python3-pybind11 python3-distributed python3-dask
          python3-tifffile python3-skimage python3-opencv python3-scipy python3-matplotlib
          snakemake
          g++-mingw-w64-x86-64-posix wine64 g++-aarch64-linux-gnu qemu-user googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
