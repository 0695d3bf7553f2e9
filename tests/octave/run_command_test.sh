#!/usr/bin/env bash
# The labelmex command on the demo sample, then Octave on the same files.
set -euo pipefail
labelmex=$1 octave=$2 octave_plugins=$3 scripts=$4 work=$5
rm -rf "$work"
"$labelmex" demo "$work" > /dev/null
"$labelmex" fragment-merge "$work/labels.tif" -o "$work/repaired.mat"
"$labelmex" marker-flood "$work/markers.tif" "$work/mask.png" -o "$work/grown.mat" --distance "$work/distance.mat"
"$octave" --norc --no-history --quiet --eval \
  "addpath('$octave_plugins'); addpath('$scripts'); labelmex_command_test('$work')"
