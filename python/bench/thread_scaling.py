"""How labelmex calls scale over Python threads.

    python3 thread_scaling.py [--size 2048] [--images 16] [--threads 1 4] [--repeats 3]

Runs fragment_merge and marker_flood (with distances) over the same batch of
synthetic cell images with a pool of each thread count in turn, checks that
every pool gives the serial results, and prints the median wall time of each
and its speed-up over the first thread count.
"""

import argparse
import statistics
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import labelmex


def cell_images(count, size, seed=0):
    """(labels with split pieces, markers, mask) per image: cells grown from
    seeds through a foreground, then stray pieces of neighbouring cells
    dropped into them."""
    rng = np.random.default_rng(seed)
    out = []
    for _ in range(count):
        mask = rng.random((size, size)) < 0.9
        markers = np.zeros((size, size), np.int32)
        cells = size * size // 600
        markers.flat[rng.choice(size * size, cells, replace=False)] = np.arange(1, cells + 1)
        labels = labelmex.marker_flood(markers, mask)
        for _ in range(cells // 2):
            r, c = rng.integers(1, size - 3, size=2)
            labels[r:r + 2, c:c + 2] = labels[r + 2, c + 2]
        out.append((labels, markers, mask))
    return out


def run_batch(work, items, threads):
    with ThreadPoolExecutor(max_workers=threads) as pool:
        start = time.perf_counter()
        results = list(pool.map(work, items))
        return time.perf_counter() - start, results


def same(a, b):
    if isinstance(a, tuple):
        return all(same(x, y) for x, y in zip(a, b))
    return np.array_equal(a, b, equal_nan=a.dtype.kind == "f")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=2048)
    parser.add_argument("--images", type=int, default=16)
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 4])
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()

    images = cell_images(args.images, args.size)
    work = {
        "fragment_merge": (lambda item: labelmex.fragment_merge(item[0])),
        "marker_flood": (lambda item: labelmex.marker_flood(item[1], item[2], distance=True)),
    }
    print(f"{args.images} images of {args.size} x {args.size}, labelmex {labelmex.__version__}")
    for name, call in work.items():
        serial = [call(item) for item in images]
        medians = []
        for threads in args.threads:
            times = []
            for _ in range(args.repeats):
                seconds, results = run_batch(call, images, threads)
                if not all(same(r, s) for r, s in zip(results, serial)):
                    raise SystemExit(f"{name}: {threads} threads gave other results than a serial run")
                times.append(seconds)
            medians.append(statistics.median(times))
            print(f"{name:15s} {threads:3d} threads  {medians[-1]:8.3f} s  "
                  f"speed-up {medians[0] / medians[-1]:5.2f}")


if __name__ == "__main__":
    main()
