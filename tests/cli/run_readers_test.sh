#!/usr/bin/env bash
# The command's default outputs on the demo sample, each beside the same
# result in a .mat file, then the Python readers on them.
set -euo pipefail
labelmex=$1 python=$2 script=$3 work=$4
rm -rf "$work"
"$labelmex" demo "$work" > /dev/null
for out in repaired.tif repaired.mat; do
  "$labelmex" fragment-merge "$work/labels.tif" -o "$work/$out"
done
for ext in tif mat; do
  "$labelmex" marker-flood "$work/markers.tif" "$work/mask.png" -o "$work/grown.$ext" --distance "$work/distance.$ext"
done
exec "$python" "$script" "$work"
