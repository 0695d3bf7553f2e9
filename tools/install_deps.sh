#!/usr/bin/env bash
# Installs the Debian packages labelmex needs, when missing (through sudo
# when not root).
#   tools/install_deps.sh [SET ...]
# SET: command  what building and running the labelmex command needs (tools/demo.sh)
#      slurm    a one-node Slurm for the cluster profile's test (tools/with_slurm.sh)
#      all      everything the build and every test use (the default)
#   tools/install_deps.sh --list SET ...   prints the packages of the sets, one a line
set -euo pipefail
command_packages=(cmake g++ ninja-build pkg-config libcli11-dev nlohmann-json3-dev libtiff-dev libpng-dev libmatio-dev
                  zlib1g-dev libxml2-dev)
slurm_packages=(slurmctld slurmd slurm-client munge)
test_packages=(make libgtest-dev libbenchmark-dev valgrind
               octave-dev octave-image
               clang libclang-rt-14-dev clang-format clang-tidy
               python3 python3-dev python3-numpy python3-pytest python3-setuptools python3-pip python3-venv python3-wheel
               dpkg-dev file
               pybind11-dev python3-pybind11 python3-distributed python3-dask
               python3-tifffile python3-skimage python3-opencv python3-scipy python3-matplotlib
               snakemake
               chromium chromium-driver python3-selenium python3-pil
               g++-mingw-w64-x86-64-posix wine64 g++-aarch64-linux-gnu qemu-user googletest)

list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
[ $# -gt 0 ] || set -- all
packages=()
for set in "$@"; do
  case $set in
    command) packages+=("${command_packages[@]}") ;;
    slurm) packages+=("${slurm_packages[@]}") ;;
    all) packages+=("${command_packages[@]}" "${test_packages[@]}" "${slurm_packages[@]}") ;;
    *) echo "install_deps.sh: unknown set '$set' (command, slurm or all)" >&2; exit 2 ;;
  esac
done
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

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
