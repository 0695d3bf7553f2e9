#!/usr/bin/env bash
# The readers' error paths under valgrind: a refusal must free what the
# reader held (libpng leaves by longjmp, past any C++ destructor) and touch
# nothing it should not.
set -euo pipefail
labelmex=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
"$labelmex" demo "$work/demo" > /dev/null
for f in labels.tif mask.png; do
  head -c 3000 "$work/demo/$f" > "$work/cut_$f"
done
"$labelmex" fragment-merge "$work/demo/labels.tif" -o "$work/labels.mat"
head -c 3000 "$work/labels.mat" > "$work/cut_labels.mat"
for f in cut_labels.tif cut_mask.png cut_labels.mat; do
  status=0
  valgrind --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=2 \
    "$labelmex" fragment-merge "$work/$f" -o "$work/out.tif" || status=$?
  if [ "$status" -ne 1 ]; then
    echo "$f: exit $status (1 is a clean refusal, 2 a valgrind error)"
    exit 1
  fi
done
echo "every refusal clean under valgrind"
