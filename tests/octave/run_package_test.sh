#!/usr/bin/env bash
# Installs the package tarball into a temporary prefix, then loads it in a
# fresh octave-cli and checks calls, help and test blocks.
set -euo pipefail
tarball=$1 octave=$2 scripts=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
setup="pkg ('prefix', '$work/prefix', '$work/arch'); pkg ('local_list', '$work/octave_packages');"
"$octave" --norc --no-history --quiet --eval "$setup pkg ('install', '-local', '$tarball')"
"$octave" --norc --no-history --quiet --eval \
  "$setup pkg ('load', 'labelmex'); addpath ('$scripts'); package_checks (); help_and_test_blocks ('$work/arch')"
