#!/usr/bin/env bash
# The .deb cpack makes from this build: its control fields (the version, the
# libraries dpkg-shlibdeps found, what Octave and workflow users need), its
# files (what `cmake --install` installs, under /usr), then installed with
# dpkg -i, the installed command run on a sample, with Octave the installed
# plug-ins called and the installed Octave package put through pkg install,
# and removed with dpkg -r, leaving no file behind.
#
# dpkg -i needs root: elsewhere the test says so and is skipped (status 77).
# As root it always runs. Tests of several build trees on one machine take
# turns (a lock), and a labelmex the test did not install is left alone:
# the test fails instead, saying what to remove.
#   deb_test.sh CMAKE CPACK BUILD_DIR VERSION WORK [OCTAVE_CLI]
set -euo pipefail
cmake=$1 cpack=$2 build=$3 version=$4 work=$5 octave=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "deb test: $*" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
  echo "deb test: skipped: dpkg -i and dpkg -r need root (CI runs the tests as root)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/cpack" > "$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/cpack/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made ${debs[*]}"
deb=${debs[0]}
expected=labelmex_${version}-1_$(dpkg --print-architecture).deb
[ "$(basename "$deb")" = "$expected" ] || fail "the package is named $(basename "$deb"), not $expected"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = labelmex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version), not $version-1"
# One relation a line: "NAME" or "NAME (>= VERSION)".
relations() { field "$1" | sed 's/, /\n/g'; }
# What the command links, each with the version dpkg-shlibdeps asks for.
for library in libc6 'libstdc\+\+6' libtiff6 libpng16-16 libmatio11 zlib1g libxml2; do
  grep -q -E "^$library \(>= [^)]+\)$" <<< "$(relations Depends)" || fail "Depends names no $library: $(field Depends)"
done
for package in octave octave-image octave-dev snakemake; do
  grep -q -E "^$package( |$)" <<< "$(relations Suggests)" || fail "Suggests names no $package: $(field Suggests)"
done

"$here/reference_files.sh" "$cmake" "$build" "$work/reference" | sed 's|^|usr/|' > "$work/reference.txt"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort > "$work/deb.txt"
diff -u "$work/reference.txt" "$work/deb.txt" > "$work/files.diff" ||
  fail "the package's files differ from cmake --install's under /usr: $(cat "$work/files.diff")"

# One test at a time on this machine, whichever build tree it comes from.
exec 9> /run/lock/labelmex-deb-test.lock
flock 9
status=$(dpkg-query --show --showformat='${db:Status-Status}' labelmex 2> /dev/null || true)
case $status in
  "" | not-installed | config-files) ;;
  *) fail "a labelmex package is on this machine already ($status, version" \
          "$(dpkg-query --show --showformat='${Version}' labelmex)); remove it (dpkg -r labelmex) to run this test" ;;
esac
for path in /usr/bin/labelmex /usr/lib/labelmex /usr/share/labelmex /usr/share/doc/labelmex; do
  [ ! -e "$path" ] || fail "$path exists already, from no package; remove it to run this test"
done

installed=false
remove() {
  if $installed; then dpkg -r labelmex > /dev/null 2>&1 || true; fi
}
trap remove EXIT
installed=true
dpkg -i "$deb" > "$work/dpkg-i.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg-i.log")"
[ "$(dpkg-query --show --showformat='${db:Status-Status}' labelmex)" = installed ] || fail "dpkg -i left labelmex unconfigured"

"$here/check_command.sh" /usr/bin/labelmex /usr/bin/labelmex /usr "$build/bin/labelmex" "$work/command"

if [ -n "$octave" ]; then
  # The package goes to a prefix of the test's own, not to root's or the
  # system's Octave packages.
  "$octave" --norc --no-history --quiet --eval "
    a = uint8 ([0 0 0 0 0 0 0; 0 1 1 0 1 0 0; 0 1 1 0 2 2 0; 0 0 0 0 2 2 0; 0 0 0 0 0 0 0]);
    expected = int32 ([0 0 0 0 0 0 0; 0 1 1 0 2 0 0; 0 1 1 0 2 2 0; 0 0 0 0 2 2 0; 0 0 0 0 0 0 0]);
    pkg load image;
    addpath ('/usr/lib/labelmex/octave');
    if (! isequal (fragment_merge (a), expected)) error ('the installed Octave plug-ins repair wrongly'); end
    rmpath ('/usr/lib/labelmex/octave');
    pkg ('prefix', '$work/pkg', '$work/pkgarch'); pkg ('local_list', '$work/octave_packages');
    pkg ('install', '-local', '/usr/share/labelmex/labelmex-$version.tar.gz');
    pkg ('load', 'labelmex');
    if (! isequal (fragment_merge (a), expected)) error ('the packaged Octave package repairs wrongly'); end
    " > "$work/octave.log" 2>&1 || fail "Octave on the installed files: $(cat "$work/octave.log")"
fi

dpkg -r labelmex > "$work/dpkg-r.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg-r.log")"
installed=false
status=$(dpkg-query --show --showformat='${db:Status-Status}' labelmex 2> /dev/null || true)
[ "$status" = not-installed ] || [ "$status" = config-files ] || fail "after dpkg -r labelmex is $status"
for path in /usr/bin/labelmex /usr/lib/labelmex /usr/share/labelmex /usr/share/doc/labelmex; do
  [ ! -e "$path" ] || fail "dpkg -r left $path"
done
# dpkg keeps a removed package's record while it has a postrm script (the
# ldconfig call CPack adds); the machine's package list is left as found.
dpkg --purge labelmex > "$work/dpkg-purge.log" 2>&1 || fail "dpkg --purge: $(cat "$work/dpkg-purge.log")"
echo "deb test: passed"
