#!/usr/bin/python3
"""Times labelmex's plug-ins beside the tools an analyst would use instead,
on the same inputs saved to files, side by side in one run, single-threaded,
and prints a table of medians and ratios (and the targets they are held
to); draws a PNG chart.

  /usr/bin/python3 bench/compare_tools.py [--build build] [--runs 5]
      [--skip maze long_row ...] [--table T.md] [--chart C.png]

Ours: the plug-ins on the embedded host (build/bench/time_plugin_calls,
through the loader the labelmex command uses) and in GNU Octave
(build/octave/*.mex, tic/toc around each call in octave-cli). Theirs:
scikit-image watershed of a flat image and expand_labels, OpenCV
connectedComponents of the foreground (connectivity 4), scipy.ndimage.label.
Each tool is measured in turn, --rounds times over; each measurement makes
--runs calls, more (up to ten times as many) while
they took less than --min-time seconds, none once they took --budget. A
measurement of ours whose process (start-up and reading the inputs
included) runs past --cap seconds is stopped and shown as "> cap".
"""
import os

# Single-threaded, set before numpy, OpenCV and scikit-image load.
for _var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS", "NUMEXPR_NUM_THREADS"):
    os.environ[_var] = "1"

import argparse
import datetime
import json
import pathlib
import platform
import statistics
import subprocess
import sys
import time

import cv2
import numpy as np
import scipy.io
import scipy.ndimage
import skimage
import skimage.segmentation

cv2.setNumThreads(1)

HERE = pathlib.Path(__file__).resolve().parent

# Targets: (case, work, kind, limit). "faster": peer time / ours >= limit;
# "slower": ours / peer <= limit; "seconds": ours <= limit.
TARGETS = [
    ("cells_2048", "marker_flood", "watershed", "faster", 15.0),
    ("maze", "marker_flood", "watershed", "faster", 1.0),
    ("cells_2048", "fragment_merge", "OpenCV", "slower", 3.0),
    ("cells_4096", "fragment_merge", "OpenCV", "slower", 3.0),
    ("long_row", "marker_flood", None, "seconds", 0.25),
    ("all_distinct", "fragment_merge", None, "seconds", 3.0),
]
OCTAVE_FLOOD_LIMIT = 1.5  # Octave time / embedded time, marker_flood on the cells


class measurement:
    """Times of one tool on one case; `capped` when it was stopped; `sum`,
    when the tool reports it, the sum of its result."""

    def __init__(self, times, capped=None):
        self.times = times
        self.capped = capped
        self.sum = None

    @property
    def median(self):
        return statistics.median(self.times) if self.times else None

    def text(self):
        if self.capped is not None and not self.times:
            return f"> {self.capped:g}"
        return seconds_text(self.median)


def seconds_text(s):
    if s is None:
        return "-"
    if s >= 10:
        return f"{s:.1f}"
    if s >= 0.1:
        return f"{s:.3f}"
    if s >= 0.001:
        return f"{s:.4f}"
    return f"{s:.6f}"


def more(times, args):
    """Whether to make another call: --runs calls, more (up to ten times as
    many) while they took less than --min-time, none once they took
    --budget; always one."""
    spent, n = sum(times), len(times)
    return n == 0 or (spent < args.budget and (n < args.runs or (spent < args.min_time and n < 10 * args.runs)))


def timed(call, args):
    times = []
    while more(times, args):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
        del result
    return measurement(times)


def external(command, prefix, cap, second_prefix=None):
    """Runs a timing command; its lines PREFIX+seconds are the times (and
    those of SECOND_PREFIX, when given, a second measurement)."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=cap)
        out, failed = done.stdout, done.returncode != 0
        if failed:
            sys.exit(f"{' '.join(map(str, command))} failed:\n{done.stderr}")
        capped = None
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or "")
        capped = cap
    def times(p):
        return [float(line[len(p):]) for line in out.splitlines() if line.startswith(p)
                and not line.startswith("sum ")]
    if second_prefix is None:
        m = measurement(times(prefix), capped)
        m.sum = next((int(line[4:]) for line in out.splitlines() if line.startswith("sum ")), None)
        return m
    return measurement(times(prefix), capped), measurement(times(second_prefix), capped)


def processor():
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.machine()


def running_processor():
    """The processor this process runs on now."""
    fields = pathlib.Path("/proc/self/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[36])  # field 39 of stat(5), counted after the command name


def load(inputs, file):
    values = next(v for k, v in scipy.io.loadmat(inputs / file).items() if not k.startswith("__"))
    return np.ascontiguousarray(values)


def empty_inputs(inputs, name, shape):
    """Files of an all-zero int32 marker image and an all-false mask of this
    shape, written on first use."""
    files = [inputs / f"{name}_empty_markers.mat", inputs / f"{name}_empty_mask.mat"]
    if not all(f.exists() for f in files):
        scipy.io.savemat(files[0], {"markers": np.zeros(shape, dtype=np.int32)})
        scipy.io.savemat(files[1], {"mask": np.zeros(shape, dtype=bool)})
    return [str(f.resolve()) for f in files]


class runner:
    def __init__(self, args):
        self.args = args
        self.build = args.build.resolve()
        self.inputs = args.inputs.resolve()
        self.octave_dir = self.build / "octave"

    def embedded(self, work, files):
        command = [self.build / "bench" / "time_plugin_calls", work, *files,
                   str(self.args.runs), str(self.args.min_time), str(self.args.budget)]
        return external(command, "", self.args.cap)

    def octave(self, work, files, second_prefix=None):
        file_list = ", ".join(f"'{f}'" for f in files)
        script = (f"pkg load image; addpath('{self.octave_dir}'); addpath('{HERE}'); "
                  f"time_in_octave('{work}', {self.args.runs}, {self.args.min_time}, {self.args.budget}, {file_list});")
        return external([self.args.octave, "-q", "--no-window-system", "--eval", script], "time ", self.args.cap,
                        second_prefix)


def pooled(name, work, earlier, later):
    """The times of two rounds together; both rounds must have computed the
    same image (its sum, at least)."""
    if earlier is None:
        return later
    sums = {earlier.sum, later.sum} - {None}
    if len(sums) > 1:
        sys.exit(f"{work} on {name}: results differ between rounds (sums {sums})")
    m = measurement(earlier.times + later.times, earlier.capped or later.capped)
    m.sum = earlier.sum if earlier.sum is not None else later.sum
    return m


def same_result(name, work, tools):
    """Both hosts must have computed the same image (its sum, at least)."""
    sums = {tool: tools[tool].sum for tool in ("embedded", "Octave") if tool in tools and tools[tool].sum is not None}
    if len(set(sums.values())) > 1:
        sys.exit(f"{work} on {name}: the hosts' results differ (sums {sums})")


def in_rounds(name, work, tools, args):
    """Runs every tool's measurement in turn, --rounds times over, so that a
    spell of load on a shared machine falls on all tools alike; a tool that
    was stopped at the cap is not run again."""
    results = {}
    for _ in range(args.rounds):
        for tool, run in tools.items():
            if tool in results and results[tool].capped:
                continue
            results[tool] = pooled(name, work, results.get(tool), run())
    same_result(name, work, results)
    return results


def measure(args):
    """Every case, every tool; returns rows of (case, work, {tool: measurement}, facts)."""
    cases = json.loads((args.inputs / "cases.json").read_text())
    r = runner(args)
    rows = []
    octave = "octave" not in args.skip
    for case in cases:
        name = case["name"]
        if name in args.skip or name.split("_")[0] in args.skip:
            continue
        path = lambda key: str((args.inputs / case[key]).resolve())
        if "markers" in case:
            print(f"{name}: marker_flood", file=sys.stderr, flush=True)
            files = [path("markers"), path("mask")]
            markers, mask = load(args.inputs, case["markers"]), load(args.inputs, case["mask"]).astype(bool)
            flat = np.zeros(markers.shape)
            tools = {"embedded": lambda: r.embedded("marker_flood", files)}
            if octave:
                tools["Octave"] = lambda: r.octave("marker_flood", files)
            if octave and case["kind"] == "cells":
                # The same call with nothing to grow: what each host spends on a
                # call of this size (the arrays in and out) besides the passes.
                empty = empty_inputs(args.inputs, name, markers.shape)
                tools["embedded, nothing to grow"] = lambda: r.embedded("marker_flood", empty)
                tools["Octave, nothing to grow"] = lambda: r.octave("marker_flood", empty)
            tools["watershed"] = lambda: timed(
                lambda: skimage.segmentation.watershed(flat, markers, mask=mask, connectivity=1), args)
            if case["kind"] == "cells":
                # Grown as far as the farthest pixel propagation reaches, with no mask.
                tools["expand_labels"] = lambda: timed(
                    lambda: skimage.segmentation.expand_labels(markers, distance=case["passes"] - 1), args)
            rows.append((name, "marker_flood", in_rounds(name, "marker_flood", tools, args), case))
        if "labels" in case:
            print(f"{name}: fragment_merge", file=sys.stderr, flush=True)
            files = [path("labels")]
            foreground = (load(args.inputs, case["labels"]) != 0).astype(np.uint8)
            tools = {"embedded": lambda: r.embedded("fragment_merge", files)}
            if octave:
                tools["Octave"] = lambda: r.octave("fragment_merge", files)
                if case["label_count"] <= args.window_limit:
                    tools["Octave bwlabel"] = lambda: r.octave("bwlabel_windows", files)
            tools["OpenCV"] = lambda: timed(
                lambda: cv2.connectedComponents(foreground, connectivity=4, ltype=cv2.CV_32S), args)
            tools["scipy label"] = lambda: timed(lambda: scipy.ndimage.label(foreground), args)
            results = in_rounds(name, "fragment_merge", tools, args)
            if octave:
                # Once: the profiler slows the call it watches.
                case["profiled"] = r.octave("fragment_merge_profiled", files, "whole ")
            rows.append((name, "fragment_merge", results, case))
    return rows


TOOL_ORDER = ["embedded", "Octave", "Octave bwlabel", "watershed", "expand_labels", "OpenCV", "scipy label"]


def ratio_text(x):
    return f"{x:.0f}" if x >= 100 else f"{x:#.3g}"


def ratio(a, b):
    """a / b for two measurements, as text; bounds when one was capped."""
    if a.median is not None and b.median is not None:
        return a.median / b.median, ratio_text(a.median / b.median)
    if a.median is None and b.median is not None and a.capped:
        return None, "> " + ratio_text(a.capped / b.median)
    if b.median is None and a.median is not None and b.capped:
        return None, "< " + ratio_text(a.median / b.capped)
    return None, "-"


def describe(case):
    size = f"{case['M']} x {case['N']}"
    if case["kind"] == "cells":
        return f"{size}, {case['label_count']} labels ({case['split_labels']} split), {case['passes']} passes"
    if "passes" in case:
        return f"{size}, {case['passes']} passes"
    return f"{size}, {case['label_count']} labels"


def tables(rows, with_targets):
    lines = ["| case | work | " + " | ".join(TOOL_ORDER) + " | ns/pixel/pass |",
             "|---|---|" + "---|" * (len(TOOL_ORDER) + 1)]
    for name, work, tools, case in rows:
        cells = [tools[t].text() if t in tools else "" for t in TOOL_ORDER]
        per_pass = ""
        if work == "marker_flood" and tools["embedded"].median is not None:
            per_pass = f"{tools['embedded'].median / (case['M'] * case['N'] * case['passes']) * 1e9:.3g}"
        lines.append(f"| {name} ({describe(case)}) | {work} | " + " | ".join(cells) + f" | {per_pass} |")

    lines += ["", "| target | measured | limit | met |", "|---|---|---|---|"]
    found = {(name, work): tools for name, work, tools, _ in rows}
    for name, work, peer, kind, limit in TARGETS if with_targets else []:
        tools = found.get((name, work))
        if tools is None:
            continue
        ours = tools["embedded"]
        if kind == "seconds":
            value = ours.median
            shown = ours.text() + " s"
            met = "yes" if value is not None and value <= limit else "no"
            lines.append(f"| {work} {name}, embedded host | {shown} | ≤ {limit:g} s | {met} |")
            continue
        if kind == "faster":
            value, shown = ratio(tools[peer], ours)
            met = "yes" if value is not None and value >= limit else "no"
            lines.append(f"| {work} {name}: {peer} time / ours | {shown} | ≥ {limit:g} | {met} |")
        else:
            value, shown = ratio(ours, tools[peer])
            met = "yes" if value is not None and value <= limit else "no"
            lines.append(f"| {work} {name}: ours / {peer} | {shown} | ≤ {limit:g} | {met} |")
    for name, work, tools, case in rows:
        if "Octave" not in tools:
            continue
        if work == "marker_flood" and case["kind"] == "cells":
            value, shown = ratio(tools["Octave"], tools["embedded"])
            met = ("yes" if value is not None and value <= OCTAVE_FLOOD_LIMIT else "no") if with_targets else ""
            lines.append(f"| marker_flood {name}: Octave / embedded | {shown} | ≤ {OCTAVE_FLOOD_LIMIT:g} | {met} |")
            octave_empty, embedded_empty = tools["Octave, nothing to grow"], tools["embedded, nothing to grow"]
            lines.append(f"| marker_flood {name}, nothing to grow: Octave / embedded ({octave_empty.text()} s / "
                         f"{embedded_empty.text()} s) | {ratio(octave_empty, embedded_empty)[1]} | (reported) | |")
            if None not in (tools["Octave"].median, tools["embedded"].median, octave_empty.median,
                            embedded_empty.median):
                octave_passes = tools["Octave"].median - octave_empty.median
                passes = octave_passes / (tools["embedded"].median - embedded_empty.median)
                lines.append(f"| marker_flood {name}: Octave / embedded, each less its call with nothing to grow "
                             f"| {ratio_text(passes)} | (reported) | |")
        if work == "fragment_merge":
            alone = ratio(tools["Octave bwlabel"], tools["Octave"])[0] if "Octave bwlabel" in tools else None
            bwlabel, whole = case["profiled"]
            profiled, _ = ratio(bwlabel, whole)
            percent = lambda v: f"{100 * v:.0f} %" if v is not None else "-"
            lines.append(f"| fragment_merge {name} in Octave ({tools['Octave'].text()} s): share in bwlabel, "
                         f"profiler / same windows alone | {percent(profiled)} / {percent(alone)} | (reported) | |")
    return "\n".join(lines)


def chart(rows, path, header):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.patches
    import matplotlib.pyplot as plt

    colours = {tool: plt.get_cmap("tab10")(k) for k, tool in enumerate(TOOL_ORDER)}
    fig, ax = plt.subplots(figsize=(11, 1.2 + 0.32 * sum(len(tools) + 1 for _, _, tools, _ in rows)))
    y, ticks, labels, shown, longest = 0.0, [], [], set(), 0.0
    for name, work, tools, _ in rows:
        present = [t for t in TOOL_ORDER if t in tools]
        ticks.append(y + (len(present) - 1) / 2)
        labels.append(f"{work}\n{name}")
        for tool in present:
            m = tools[tool]
            value = m.median if m.median is not None else m.capped
            ax.barh([y], [value], height=0.8, color=colours[tool], hatch=None if m.median is not None else "//",
                    alpha=1.0 if m.median is not None else 0.4)
            shown.add(tool)
            longest = max(longest, value)
            ax.text(value, y, " " + (seconds_text(value) if m.median is not None else f"> {value:g} (stopped)"),
                    va="center", fontsize=7)
            y += 1
        y += 1
    ax.set_yticks(ticks)
    ax.set_yticklabels(labels, fontsize=8)
    ax.invert_yaxis()
    ax.set_xscale("log")
    ax.set_xlabel("seconds per call (median, one thread; log scale)")
    ax.set_title(header, fontsize=7, wrap=True)
    ax.set_xlim(right=longest * 6)  # room for the figures beside the bars
    handles = [matplotlib.patches.Patch(color=colours[t], label=t) for t in TOOL_ORDER if t in shown]
    ax.legend(handles=handles, fontsize=8, loc="upper left", bbox_to_anchor=(1.01, 1.0))
    ax.grid(axis="x", which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=110)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", type=pathlib.Path, default=HERE.parent / "build", help="build tree (default: build/)")
    p.add_argument("--inputs", type=pathlib.Path, help="input files (default: BUILD/bench/inputs, written when missing)")
    p.add_argument("--small", action="store_true", help="small inputs, for a check that everything runs")
    p.add_argument("--runs", type=int, default=5, help="calls per measurement (default 5)")
    p.add_argument("--min-time", type=float, default=2,
                   help="more calls, up to ten times --runs, while they took less than this (s, default 2)")
    p.add_argument("--rounds", type=int, default=2, help="measure every tool in turn this many times (default 2)")
    p.add_argument("--budget", type=float, default=10, help="stop repeating once the calls took this long (s)")
    p.add_argument("--cap", type=float, default=120, help="stop a measurement of ours after this long (s)")
    p.add_argument("--skip", nargs="*", default=[], help="cases (cells, maze, long_row, all_distinct) or octave")
    p.add_argument("--window-limit", type=int, default=100000,
                   help="time Octave's bwlabel alone only for images of at most this many labels")
    p.add_argument("--cpu", type=int,
                   help="processor to run every tool on (default: the one the script starts on; -1: any)")
    p.add_argument("--octave", default="octave-cli")
    p.add_argument("--table", type=pathlib.Path, help="also write the tables here (Markdown)")
    p.add_argument("--chart", type=pathlib.Path, help="draw the chart here (PNG)")
    args = p.parse_args()
    if args.inputs is None:
        args.inputs = args.build / "bench" / ("inputs-small" if args.small else "inputs")
    writer = args.build / "bench" / "write_benchmark_inputs"
    manifest = args.inputs / "cases.json"
    if not manifest.exists() or manifest.stat().st_mtime < writer.stat().st_mtime:
        args.inputs.mkdir(parents=True, exist_ok=True)
        subprocess.run([writer, args.inputs]
                       + (["--small"] if args.small else []), check=True, stdout=sys.stderr)

    # Every tool on one processor, the timing programs inherit it: on a
    # shared machine processors run at different speeds from one moment to
    # the next, and a ratio of two tools measured on different ones says
    # more about the processors than about the tools.
    cpu = args.cpu if args.cpu is not None else running_processor()
    if cpu >= 0:
        os.sched_setaffinity(0, {cpu})
    started = datetime.datetime.now(datetime.timezone.utc)
    rows = measure(args)
    commit = subprocess.run(["git", "-C", HERE, "describe", "--always", "--dirty"],
                            capture_output=True, text=True).stdout.strip()
    header = (f"{started:%Y-%m-%d %H:%M} UTC, commit {commit}, "
              f"{processor()}, one thread{f' (processor {cpu})' if cpu >= 0 else ''}; median seconds per call of "
              f"{args.rounds} rounds of {args.runs} to {10 * args.runs} calls (scikit-image {skimage.__version__}, OpenCV {cv2.__version__}, "
              f"SciPy {scipy.__version__})")
    text = header + "\n\n" + tables(rows, with_targets=not args.small) + "\n"
    print(text)
    if args.table:
        args.table.write_text(text)
    if args.chart:
        chart(rows, args.chart, header)


if __name__ == "__main__":
    main()
