#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix, and runs
# the installed command from there: it must find its plug-ins and libraries
# beside itself and nothing of the build tree. With Octave, the installed
# plug-ins and the installed package work too.
#   run_install_test.sh CMAKE BUILD_DIR WORK [OCTAVE_CLI]
set -euo pipefail
cmake=$1 build=$2 work=$3 octave=${4:-}
rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build" --prefix "$work/first" > "$work/install.log"
mv "$work/first" "$work/prefix"
prefix=$work/prefix
labelmex=$prefix/bin/labelmex

fail() { echo "install test: $*" >&2; exit 1; }

# The host libraries the installed files load come from the prefix.
for f in "$labelmex" "$prefix"/lib/labelmex/plugins/*.so; do
  ldd "$f" | grep -q "not found" && fail "$f misses a library: $(ldd "$f")"
  ldd "$f" | grep -E 'lib(mx|mex|embedded_host)\.so' | grep -v -F "=> $prefix/" && fail "$f loads host libraries from outside the prefix"
done

"$labelmex" --version | grep -q '^labelmex [0-9]' || fail "--version"
version=$("$labelmex" --version | sed -n 's/^labelmex \([^ ]*\).*/\1/p')
"$labelmex" demo "$work/demo" > "$work/demo.log" || fail "the installed command cannot run the demo: $(cat "$work/demo.log")"
for f in repaired.tif grown.tif distance.tif fragment_merge.png marker_flood.png; do
  [ -s "$work/demo/$f" ] || fail "demo wrote no $f"
done
# Its results equal the build tree's.
"$build/bin/labelmex" fragment-merge "$work/demo/labels.tif" -o "$work/build_repaired.tif" --quiet
cmp "$work/demo/repaired.tif" "$work/build_repaired.tif" || fail "installed and build-tree results differ"

# A wrong --plugin-dir is named in the error.
if "$labelmex" --plugin-dir "$work/nowhere" fragment-merge "$work/demo/labels.tif" -o "$work/x.tif" 2> "$work/err.log"; then
  fail "a missing plug-in folder was accepted"
fi
grep -q -- "--plugin-dir $work/nowhere" "$work/err.log" || fail "the error does not name --plugin-dir: $(cat "$work/err.log")"
# A command copied away from its plug-ins says where it looked and what to do.
mkdir -p "$work/elsewhere/bin"
cp "$labelmex" "$work/elsewhere/bin/"
if LD_LIBRARY_PATH=$prefix/lib/labelmex "$work/elsewhere/bin/labelmex" fragment-merge "$work/demo/labels.tif" \
     -o "$work/x.tif" 2> "$work/err.log"; then
  fail "a command without plug-ins succeeded"
fi
grep -q -- "--plugin-dir DIR" "$work/err.log" || fail "no hint for a command without plug-ins: $(cat "$work/err.log")"

[ -f "$prefix/share/labelmex/workflow/Snakefile" ] || fail "no workflow installed"
[ -x "$prefix/share/labelmex/workflow/profiles/slurm/slurm_status.py" ] || fail "the Slurm profile's status command is not executable"

if [ -n "$octave" ]; then
  [ -f "$prefix"/share/labelmex/labelmex-*.tar.gz ] || fail "no Octave package installed"
  for f in marker_flood_mex.mex fragment_merge_mex.mex marker_flood_mex.m fragment_merge_mex.m fragment_merge.m \
           marker_flood.m labelmex.m private/checked_labels.m; do
    [ -f "$prefix/lib/labelmex/octave/$f" ] || fail "no $f in lib/labelmex/octave"
  done
  "$octave" --norc --no-history --quiet --eval "
    addpath ('$prefix/lib/labelmex/octave'); pkg load image;
    a = uint8 ([0 0 0 0 0 0 0; 0 1 1 0 1 0 0; 0 1 1 0 2 2 0; 0 0 0 0 2 2 0; 0 0 0 0 0 0 0]);
    b = fragment_merge (a);
    if (! isequal (b(2,5), uint8 (2)) || ! strcmp (class (b), 'uint8')) error ('wrong repair'); end
    if (! isequal (marker_flood (a, a > 0), a)) error ('wrong flood'); end
    if (isempty (strfind (help ('marker_flood_mex'), 'mask'))) error ('no help for marker_flood_mex'); end
    if (isempty (strfind (help ('labelmex'), 'version $version.'))) error ('help labelmex without the version'); end
    setup = 'pkg (''prefix'', ''$work/pkg'', ''$work/pkgarch''); pkg (''local_list'', ''$work/octave_packages'');';
    eval (setup);
    tarball = glob ('$prefix/share/labelmex/labelmex-*.tar.gz');
    pkg ('install', '-local', tarball{1});
    pkg ('load', 'labelmex');
    if (! isequal (fragment_merge (a), b)) error ('package and installed plug-ins differ'); end
    pkg ('uninstall', '-local', 'labelmex');
    " || fail "Octave on the installed files"
fi
echo "install test: passed"
