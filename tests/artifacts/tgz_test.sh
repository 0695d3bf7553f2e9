#!/usr/bin/env bash
# The .tar.gz cpack makes from this build: one folder named after the file,
# holding what `cmake --install` installs, file for file; unpacked, moved
# to another folder of another name and depth, and run from there.
#   tgz_test.sh CMAKE CPACK BUILD_DIR VERSION WORK
set -euo pipefail
cmake=$1 cpack=$2 build=$3 version=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "tgz test: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

"$cpack" --config "$build/CPackConfig.cmake" -G TGZ -B "$work/cpack" > "$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
archives=("$work"/cpack/*.tar.gz)
[ ${#archives[@]} -eq 1 ] && [ -f "${archives[0]}" ] || fail "cpack made ${archives[*]}"
archive=${archives[0]}
name=$(basename "$archive" .tar.gz)
case $name in
  labelmex-"$version"-*) ;;
  *) fail "the archive $name.tar.gz does not carry the version $version" ;;
esac

mkdir "$work/unpacked"
tar -C "$work/unpacked" -xzf "$archive"
[ "$(ls "$work/unpacked")" = "$name" ] || fail "the archive's top holds $(ls "$work/unpacked"), not one folder $name"
"$here/reference_files.sh" "$cmake" "$build" "$work/reference" > "$work/reference.txt"
(cd "$work/unpacked/$name" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) > "$work/archive.txt"
diff -u "$work/reference.txt" "$work/archive.txt" > "$work/files.diff" ||
  fail "the archive's files differ from cmake --install's: $(cat "$work/files.diff")"

mkdir -p "$work/moved/deeper"
mv "$work/unpacked/$name" "$work/moved/deeper/labelmex"
root=$work/moved/deeper/labelmex
"$here/check_command.sh" "$root/bin/labelmex" "$root/bin/labelmex" "$root" "$build/bin/labelmex" "$work/command"
echo "tgz test: passed"
