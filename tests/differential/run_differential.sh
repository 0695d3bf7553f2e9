#!/usr/bin/env bash
# Generates the cases and the embedded host's results, runs the same case
# files through Octave, and compares.
set -euo pipefail
differential=$1 octave=$2 octave_plugins=$3 scripts=$4 work=$5 count=$6 seed=$7
rm -rf "$work"
mkdir -p "$work"
"$differential" generate "$work" "$count" "$seed"
"$octave" --norc --no-history --quiet --eval \
  "addpath('$octave_plugins'); addpath('$scripts'); run_cases('$work', $count)"
"$differential" compare "$work" "$count"
