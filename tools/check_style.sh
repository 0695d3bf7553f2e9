#!/usr/bin/env bash
# Checks the house style of the C++ sources: clang-format (.clang-format)
# on every tracked .cpp and .h, and clang-tidy (.clang-tidy, tests/.clang-tidy)
# on every one of ours that the build compiles, from its compilation
# database. Prints the findings and fails when there are any.
#
#   tools/check_style.sh [BUILD_DIR]
#
# BUILD_DIR (default build/) must be configured already (cmake --preset
# default exports compile_commands.json); build-sanitize/ reaches the fuzz
# targets too. Runs clang-tidy on at most 8 files at once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check_style: $build/compile_commands.json is missing; configure first (cmake --preset default)" >&2
  exit 2
fi

status=0
mapfile -d '' sources < <(git ls-files -z -- '*.cpp' '*.h')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}" || status=1

# Only the tree's own files, not what the build generates beside them.
root=$(pwd)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
echo "clang-tidy: the sources in $build/compile_commands.json"
run-clang-tidy -quiet -p "$build" -j "$jobs" "^${root}/(common|marker_flood|fragment_merge|host|cli|python|tests|fuzz|bench)/" \
  > "$build/clang-tidy.log" 2>&1 || status=1
# Findings only, once each (a header's are found from every file that
# includes it), without colours and the counts of what was suppressed.
sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E "^/.*: (error|warning): " | sed "s|^${root}/||" | sort -u || true
[ "$status" -eq 0 ] && echo "style: clean"
exit "$status"
