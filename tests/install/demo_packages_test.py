#!/usr/bin/python3
"""tools/demo.sh installs what building and running the command needs, and
nothing of what only the tests need: every file from outside the tree that
the command's build reads (CMake, Ninja, the compiler, pkg-config, headers,
libraries linked) or that the command and its plug-ins load when they run
belongs to a package of the `command` set of tools/install_deps.sh or one
of their dependencies; and no package of the rest (Octave, OpenCV,
Snakemake, ...) is among those.

    demo_packages_test.py SOURCE_DIR BUILD_DIR    (a Ninja build with GCC)

The build's files are the ones Ninja knows: each target's inputs, and the
headers each object was compiled from (`ninja -t deps`). Packages are those
installed here, as dpkg and apt-cache know them; nothing is installed.
"""

import os
import re
import subprocess
import sys

# What the command's build makes, the demo's targets.
TARGETS = ["bin/labelmex", "plugins/marker_flood_mex.so", "plugins/fragment_merge_mex.so"]

# Used when present, not needed: the host's allocator includes valgrind's
# client requests only where the header exists (__has_include).
OPTIONAL = {"valgrind"}


def run(*command, cwd=None):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, check=True).stdout


def package_set(source, name):
    return set(run(os.path.join(source, "tools", "install_deps.sh"), "--list", name).split())


def dependency_closure(packages):
    """The packages and everything they depend on (not what they recommend),
    as installed here."""
    listing = run("apt-cache", "depends", "--recurse", "--installed", "--no-recommends", "--no-suggests",
                  "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *sorted(packages))
    # Package names stand alone at the start of a line; <name> is virtual.
    return {line.split(":")[0] for line in listing.splitlines() if line and line[0] not in " <"}


def build_files(build):
    """Every file outside the source and build trees that the build of the
    targets reads, with the tools that ran it."""
    cache = open(os.path.join(build, "CMakeCache.txt")).read()
    setting = lambda name: re.search(rf"^{name}:\w+=(.*)$", cache, re.M).group(1)
    inside = tuple(os.path.realpath(tree) + os.sep for tree in (setting("CMAKE_HOME_DIRECTORY"), build))
    inputs = run("ninja", "-t", "inputs", *TARGETS, cwd=build).split()
    objects = [path for path in inputs if path.endswith(".o")]
    headers = [line.strip() for line in run("ninja", "-t", "deps", *objects, cwd=build).splitlines()
               if line.startswith("    ")]
    tools = [setting(name) for name in ("CMAKE_COMMAND", "CMAKE_MAKE_PROGRAM", "CMAKE_CXX_COMPILER",
                                        "PKG_CONFIG_EXECUTABLE")]
    files = {os.path.realpath(os.path.join(build, path)) for path in inputs + headers} | set(tools)
    return {path for path in files if os.path.isabs(path) and not path.startswith(inside)}


def loaded_files(build):
    """Every shared library the targets load when they run."""
    files = set()
    for target in TARGETS:
        for line in run("ldd", os.path.join(build, target)).splitlines():
            found = re.search(r"=> (/\S+)", line)
            if found and not found.group(1).startswith(os.path.realpath(build)):
                files.add(found.group(1))
    return files


def owners(paths):
    """The package that installed each file, found under each of the names a
    merged /usr gives it (a package may list /lib/x or /usr/lib/x)."""
    names = {}
    for path in paths:
        variants = {path, os.path.realpath(path)}
        variants |= {name[4:] if name.startswith("/usr/") else "/usr" + name for name in variants}
        for name in variants:
            names.setdefault(name, set()).add(path)
    # One query for all: dpkg-query reads its database once per call.
    found = subprocess.run(["dpkg-query", "-S", *sorted(names)], capture_output=True, text=True)
    result = {}
    for line in found.stdout.splitlines():
        packages, listed = line.split(": ", 1)
        for path in names.get(listed, ()):
            result[path] = packages.split(",")[0].split(":")[0].strip()
    return result


def main(source, build):
    demo = package_set(source, "command")
    test_only = package_set(source, "all") - demo
    closure = dependency_closure(demo)
    files = build_files(build) | loaded_files(build)
    assert len(files) > 20, f"too few files found to judge: {sorted(files)}"

    faults = []
    owner = owners(files)
    for path in sorted(files):
        package = owner.get(path)
        if package is None:
            faults.append(f"{path}: installed by no package")
        elif package not in closure and package not in OPTIONAL:
            faults.append(f"{path}: from {package}, which the demo's packages do not bring")
    for package in sorted(closure & test_only):
        faults.append(f"{package}: a package only the tests need comes with the demo's")
    if faults:
        print("\n".join(faults), file=sys.stderr)
        return 1
    print(f"demo packages: {len(demo)} named, {len(closure)} with their dependencies; "
          f"{len(files)} files of {len(set(owner.values()))} packages used by the command's build and run")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
