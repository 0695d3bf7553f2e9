#!/usr/bin/env bash
# The labelmex command on the demo sample and on files Octave writes, then
# Octave on the same files.
set -euo pipefail
labelmex=$1 octave=$2 octave_plugins=$3 scripts=$4 work=$5
run_octave() {
  "$octave" --norc --no-history --quiet --eval \
    "addpath('$octave_plugins'); addpath('$scripts'); labelmex_command_test('$work', '$1')"
}
rm -rf "$work"
"$labelmex" demo "$work" > /dev/null
"$labelmex" fragment-merge "$work/labels.tif" -o "$work/repaired.mat"
"$labelmex" marker-flood "$work/markers.tif" "$work/mask.png" -o "$work/grown.mat" --distance "$work/distance.mat"

run_octave peers
"$labelmex" marker-flood "$work/markers.tif" "$work/mask_double.mat" -o "$work/from_double_mask.mat"
"$labelmex" fragment-merge "$work/labels64.mat" -o "$work/from_int64.mat"
"$labelmex" fragment-merge "$work/labels.tif" -o "$work/session.mat:repaired"
"$labelmex" fragment-merge "$work/annotated.mat:labels" -o "$work/from_annotated.mat"
"$labelmex" fragment-merge "$work/labels.tif" -o "$work/annotated.mat:repaired"
# Octave's default (text) save gets a hint, not a bare refusal.
if message=$("$labelmex" fragment-merge "$work/text.mat" -o "$work/never.tif" 2>&1); then
  echo "a text-format .mat file was accepted"; exit 1
fi
case $message in
  *"an Octave text-format file"*"save -v7"*) ;;
  *) echo "unexpected message: $message"; exit 1 ;;
esac
run_octave check
