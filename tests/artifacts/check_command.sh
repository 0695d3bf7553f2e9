#!/usr/bin/env bash
# Runs an installed labelmex against the build tree's: its host libraries
# come from the artifact installed at ROOT and from nowhere else, and its
# version, the demo's results, and the status and message of a refusal (of
# a path with a space in it, which must reach the command whole) are the
# build tree's.
#   check_command.sh COMMAND BINARY ROOT BUILD_LABELMEX WORK
# COMMAND is what users type; BINARY the program behind it (the same file,
# unless COMMAND is a launcher).
set -euo pipefail
command=$1 binary=$2 root=$3 build=$4 work=$5
fail() { echo "$command: $*" >&2; exit 1; }
unset LD_LIBRARY_PATH
rm -rf "$work"
mkdir -p "$work"

ldd "$binary" > "$work/ldd.txt"
if grep -q "not found" "$work/ldd.txt"; then fail "misses a library: $(cat "$work/ldd.txt")"; fi
for lib in libmx.so libmex.so libembedded_host.so; do
  grep -q -E "^\s*$lib => $root/" "$work/ldd.txt" || fail "loads $lib from outside $root: $(cat "$work/ldd.txt")"
done

[ "$("$command" --version)" = "$("$build" --version)" ] || fail "says $("$command" --version), the build $("$build" --version)"

"$command" demo "$work/demo" > "$work/demo.log" 2>&1 || fail "the demo fails: $(cat "$work/demo.log")"
(cd "$work/demo" &&
  "$build" fragment-merge labels.tif -o "$work/repaired.tif" --quiet &&
  "$build" marker-flood markers.tif mask.png -o "$work/grown.tif" --distance "$work/distance.tif" --quiet)
for f in repaired.tif grown.tif distance.tif; do
  cmp -s "$work/demo/$f" "$work/$f" || fail "the demo's $f differs from the build tree's"
done
for f in fragment_merge.png marker_flood.png; do
  [ -s "$work/demo/$f" ] || fail "the demo wrote no $f"
done

status=0 build_status=0
"$command" fragment-merge "$work/no such image.tif" -o "$work/out.tif" > /dev/null 2> "$work/refusal.txt" || status=$?
"$build" fragment-merge "$work/no such image.tif" -o "$work/out.tif" > /dev/null 2> "$work/build_refusal.txt" ||
  build_status=$?
[ "$build_status" -ne 0 ] || fail "the build tree's command accepted a missing file"
[ "$status" -eq "$build_status" ] || fail "a missing file: status $status, the build's $build_status"
cmp -s "$work/refusal.txt" "$work/build_refusal.txt" ||
  fail "a missing file: '$(cat "$work/refusal.txt")', the build: '$(cat "$work/build_refusal.txt")'"
