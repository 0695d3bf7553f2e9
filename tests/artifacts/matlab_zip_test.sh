#!/usr/bin/env bash
# The MATLAB package, unpacked into a fresh folder: one folder
# labelmex-VERSION-matlab with the README and the licence, every .m file of
# matlab/ and matlab/private/, labelmex.m with the version, and the plug-in
# sources; its build_mex.m, run under Octave with a
# mex that records its calls, compiles each plug-in from sources that all
# lie in the zip, exactly those of the CMake build; and each of those
# sources compiles with the include folders build_mex.m gives (its own
# folder and common/), so no header is missing.
#   matlab_zip_test.sh CMAKE ZIP VERSION SOURCE_DIR SOURCE_LIST OCTAVE_CLI CXX WORK
set -euo pipefail
cmake=$1 zip=$2 version=$3 source_dir=$4 source_list=$5 octave=$6 cxx=$7 work=$8
fail() { echo "MATLAB zip test: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && "$cmake" -E tar xf "$zip")
name=labelmex-$version-matlab
[ "$(ls "$work")" = "$name" ] || fail "the zip's top holds $(ls "$work"), not one folder $name"
root=$work/$name
for f in README.md COPYING; do
  [ -s "$root/$f" ] || fail "no $f"
done
grep -q "cd $name/matlab" "$root/README.md" || fail "the README does not say where to run build_mex"

(cd "$source_dir/matlab" && { ls -- *.m private/*.m; echo labelmex.m; } | sort) > "$work/source_m_files.txt"
(cd "$root/matlab" && ls -- *.m private/*.m | sort) > "$work/zip_m_files.txt"
diff -u "$work/source_m_files.txt" "$work/zip_m_files.txt" > "$work/m_files.diff" ||
  fail "the zip's .m files differ from matlab/'s: $(cat "$work/m_files.diff")"

"$octave" --norc --no-history --quiet --eval \
  "addpath ('$source_dir/tests/octave'); build_mex_check ('$root', '$source_list', '$version', '$work/built')" \
  > "$work/octave.log" 2>&1 ||
  fail "build_mex.m from the zip: $(cat "$work/octave.log")"

# The sources, as build_mex.m compiles them, against the embedded host's mex.h.
while read -r plugin source; do
  folder=${plugin%_mex}
  "$cxx" -std=c++17 -fsyntax-only -I "$source_dir/host/include" -I "$root/common" -I "$root/$folder" \
    "$root/$source" 2> "$work/compile.log" || fail "$plugin: $source does not compile from the zip: $(cat "$work/compile.log")"
done < "$source_list"
echo "MATLAB zip test: passed"
