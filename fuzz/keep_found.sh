#!/usr/bin/env bash
# After a long run (fuzz/run.sh), keeps what it reached in the tree:
#
#   fuzz/keep_found.sh TARGET
#
# libFuzzer's merge picks, from the tree's corpus and the run's, the
# smallest set of inputs that reaches all the code they reach together;
# the ones the tree does not hold yet replace fuzz/corpus/TARGET/found-*,
# which CTest replays from then on like the seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/keep_found.sh TARGET}
binary=build-sanitize/fuzz/$target
run_corpus=build-sanitize/fuzz/work/$target/corpus
tree_corpus=fuzz/corpus/$target
[ -x "$binary" ] && [ -d "$run_corpus" ] && [ -d "$tree_corpus" ] || { echo "run fuzz/run.sh $target first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/merged" "$work/run"
cp "$run_corpus"/* "$work/run/" 2>/dev/null || true
"$binary" -merge=1 -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=512 "$work/merged" "$tree_corpus" "$work/run" \
  > "$work/log" 2>&1 || { tail -20 "$work/log" >&2; exit 1; }
rm -f "$tree_corpus"/found-*
sha1sum "$tree_corpus"/* | cut -d' ' -f1 | sort > "$work/held"
kept=0
for f in "$work/merged"/*; do
  hash=$(sha1sum "$f" | cut -d' ' -f1)
  if ! grep -qx "$hash" "$work/held"; then cp "$f" "$tree_corpus/found-$hash"; kept=$((kept + 1)); fi
done
echo "$target: $kept inputs kept as $tree_corpus/found-* ($(tail -1 "$work/log"))"
