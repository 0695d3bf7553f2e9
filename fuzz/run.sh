#!/usr/bin/env bash
# Long fuzzing campaigns outside CI:
#
#   fuzz/run.sh TARGET SECONDS [WORKERS]
#
# TARGET is marker_flood_fuzz, fragment_merge_fuzz, tiff_reader_fuzz,
# png_reader_fuzz or mat_reader_fuzz; WORKERS (default 2) processes fuzz
# in parallel. Builds the sanitize preset when needed. Inputs that reach
# new code go to build-sanitize/fuzz/work/TARGET/corpus (kept between
# runs; fuzz/corpus/TARGET is only read), crashes, leaks, timeouts and
# out-of-memory cases to build-sanitize/fuzz/work/TARGET/findings, and
# the log to build-sanitize/fuzz/work/TARGET/log. Keep a finding by
# copying it into fuzz/corpus/TARGET as regression-WHAT once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: fuzz/run.sh TARGET SECONDS [WORKERS]"
target=${1:?$usage}
seconds=${2:?$usage}
workers=${3:-2}
case "$target" in
  marker_flood_fuzz|fragment_merge_fuzz) max_len=8192 ;;
  tiff_reader_fuzz|png_reader_fuzz|mat_reader_fuzz) max_len=16384 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
[[ "$seconds" =~ ^[0-9]+$ && "$workers" =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }

binary=build-sanitize/fuzz/$target
if [ ! -x "$binary" ]; then
  cmake --preset sanitize
  cmake --build --preset sanitize --target "$target"
fi
work=build-sanitize/fuzz/work/$target
mkdir -p "$work/corpus" "$work/findings" "$work/tmp"
# A reader target's temporary files stay behind when a run crashes; keep
# them in the work folder rather than in /tmp.
export TMPDIR=$work/tmp
echo "fuzzing $target for $seconds s with $workers workers; log: $work/log"
# A timeout is a call that takes 25 s; the memory ceilings stand in for
# the readers' size checks (the plug-in targets cap single blocks lower
# themselves, see call_checks.h).
"$binary" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -max_total_time="$seconds" -max_len="$max_len" -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -artifact_prefix="$work/findings/" "$work/corpus" "fuzz/corpus/$target" > "$work/log" 2>&1 || true
grep -E '^#[0-9]+' "$work/log" | tail -1
echo "findings: $(find "$work/findings" -type f | wc -l) in $work/findings"
