#!/usr/bin/python3
"""What fragment-merge's own work after the repair costs: whole runs of the
labelmex command on one tiled segmentation of nuclei, plain and with each
of --changes, --keep-cleared and both, side by side in one run (the runs
of each round alternate, plain first), and the median of each variant's
time over the plain run's of the same round, with each run's peak memory.

  /usr/bin/python3 bench/time_command_options.py [--build build] [--side 4096]
      [--nuclei 20000] [--reused 0] [--rounds 5]

The image (build/bench/inputs/tiled_SIDE_NUCLEI_REUSED.tif, written by
write_tiled_segmentation on first use): SIDE x SIDE, about NUCLEI nuclei,
cut at the seams of 512 x 512 tiles, a share REUSED of the ids given twice
far apart. With none (the default) the repair is quick, and the options'
cost shows most; ids reused far apart make the repair itself the slow part
(their windows cover much of the image). Times are wall seconds of the
whole process (reading, repair, account, writing), single file, -j 1.
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent

VARIANTS = [
    ("plain", []),
    ("--changes", ["--changes", "{out}/changes.csv"]),
    ("--keep-cleared", ["--keep-cleared"]),
    ("both", ["--changes", "{out}/changes.csv", "--keep-cleared"]),
]


def timed(command):
    """(wall seconds, peak resident KiB) of one run, which must succeed."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    error = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if child.returncode != 0:
        sys.exit(f"time_command_options: {' '.join(command)} failed ({child.returncode}): {error}")
    return seconds, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(HERE.parent / "build"))
    parser.add_argument("--side", type=int, default=4096)
    parser.add_argument("--nuclei", type=int, default=20000)
    parser.add_argument("--tile", type=int, default=512)
    parser.add_argument("--reused", type=float, default=0.0)
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()
    build = pathlib.Path(options.build)
    command = build / "bin" / "labelmex"
    writer = build / "tests" / "reference" / "write_tiled_segmentation"
    inputs = build / "bench" / "inputs"
    inputs.mkdir(parents=True, exist_ok=True)
    image = inputs / f"tiled_{options.side}_{options.nuclei}_{options.reused:g}.tif"
    if not image.exists() or image.stat().st_mtime < writer.stat().st_mtime:
        subprocess.run([str(writer), str(image), "2026", str(options.side), str(options.side), str(options.nuclei),
                        str(options.tile), str(options.reused)], check=True)
    out = build / "bench" / "command_options"
    out.mkdir(parents=True, exist_ok=True)

    times = {name: [] for name, _ in VARIANTS}
    memory = {name: [] for name, _ in VARIANTS}
    ratios = {name: [] for name, _ in VARIANTS[1:]}
    for _ in range(options.rounds + 1):  # the first round warms the caches and is not counted
        this_round = {}
        for name, extra in VARIANTS:
            run = [str(command), "fragment-merge", str(image), "-o", str(out / "labels.tif"), "-q", "-j", "1"]
            this_round[name] = timed(run + [a.format(out=out) for a in extra])
        if _ == 0:
            continue
        for name, (seconds, peak) in this_round.items():
            times[name].append(seconds)
            memory[name].append(peak)
            if name in ratios:
                ratios[name].append(seconds / this_round["plain"][0])

    summary = subprocess.run([str(command), "fragment-merge", str(image), "-o", str(out / "labels.tif"), "-j", "1",
                              "--keep-cleared"], capture_output=True, text=True, check=True).stdout.strip()
    print(f"{image.name}: {summary}")
    print(f"{options.rounds} rounds; wall seconds (median), peak memory (MiB, largest), median of time / plain")
    print("| variant | seconds | peak MiB | over plain |")
    print("|---|---|---|---|")
    for name, _ in VARIANTS:
        over = f"{statistics.median(ratios[name]):.3f}" if name in ratios else ""
        print(f"| {name} | {statistics.median(times[name]):.3f} | {max(memory[name]) / 1024:.0f} | {over} |")


if __name__ == "__main__":
    main()
