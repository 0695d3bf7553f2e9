"""Repairs a folder of label images on a dask.distributed cluster.

    python3 dask_folder.py IN_FOLDER OUT_FOLDER [SCHEDULER_ADDRESS]
                           [--workers N] [--pattern GLOB ...]

Every file of IN_FOLDER that matches a pattern (default: *.tif and *.tiff)
goes through labelmex.fragment_merge on some worker; the repaired labels
are written to OUT_FOLDER under the same name, as the labelmex command
writes them: uint16 when every label is 0..65535, int32 otherwise,
deflate-compressed. OUT_FOLDER must be one every worker reaches (a shared
file system on a real cluster). Without an address the script starts a
LocalCluster of N worker processes on this machine (default: one per core
this process may use). Each worker needs labelmex and tifffile.
"""

import argparse
import glob
import os
import sys

import dask.bag
import numpy as np
import tifffile
from dask.distributed import Client, LocalCluster

import labelmex


def as_the_command_writes(labels):
    """The labels in the class the labelmex command writes label TIFFs in."""
    if labels.size and labels.min() >= 0 and labels.max() <= 65535:
        return labels.astype(np.uint16)
    return labels.astype(np.int32)


def repair_file(path, out_folder):
    """Repairs one file; gives (file name, labels, pixels changed)."""
    image = tifffile.imread(path)
    repaired = labelmex.fragment_merge(image)
    tifffile.imwrite(os.path.join(out_folder, os.path.basename(path)), as_the_command_writes(repaired),
                     compression="zlib")
    labels = int(np.count_nonzero(np.unique(repaired)))
    return os.path.basename(path), labels, int(np.count_nonzero(repaired != image))


def matching_files(in_folder, patterns=("*.tif", "*.tiff")):
    """The files of in_folder that match any of the glob patterns, each once,
    in name order."""
    found = set()
    for pattern in patterns:
        found.update(p for p in glob.glob(os.path.join(in_folder, pattern)) if os.path.isfile(p))
    return sorted(found)


def repair_folder(client, in_folder, out_folder, patterns=("*.tif", "*.tiff")):
    """Repairs every matching file of in_folder on the client's cluster, one
    task per file; gives repair_file's figures in file-name order."""
    os.makedirs(out_folder, exist_ok=True)
    files = matching_files(in_folder, patterns)
    bag = dask.bag.from_sequence(files, npartitions=max(1, len(files)))
    return client.compute(bag.map(repair_file, out_folder=out_folder)).result()


def local_cluster(workers=None):
    """Worker processes on this machine, one thread each (by default one per
    core this process may use), reached over the loopback interface only."""
    if workers is None:
        workers = len(os.sched_getaffinity(0))
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address=None)


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be 1 or more, not {value}")
    return value


def arguments(argv):
    parser = argparse.ArgumentParser(prog=os.path.basename(argv[0]),
                                     description="Repairs a folder of label images on a dask.distributed cluster.")
    parser.add_argument("in_folder")
    parser.add_argument("out_folder")
    parser.add_argument("scheduler", nargs="?", help="a running scheduler's address; without it, a LocalCluster")
    parser.add_argument("--workers", type=positive, help="worker processes of the LocalCluster "
                        "(default: one per core this process may use)")
    parser.add_argument("--pattern", action="append", dest="patterns", metavar="GLOB",
                        help="the files to repair, as a glob in IN_FOLDER; may be given several times "
                        "(default: *.tif and *.tiff)")
    args = parser.parse_args(argv[1:])
    if args.scheduler and args.workers:
        parser.error("--workers is for the LocalCluster; a running scheduler has its own workers")
    args.patterns = args.patterns or ["*.tif", "*.tiff"]
    return args


def main(argv):
    args = arguments(argv)
    cluster = None if args.scheduler else local_cluster(args.workers)
    client = Client(args.scheduler or cluster)
    if cluster is not None:
        print(f"a LocalCluster of {len(cluster.workers)} worker processes")
    try:
        for name, labels, changed in repair_folder(client, args.in_folder, args.out_folder, args.patterns):
            print(f"{name}: {labels} labels, {changed} pixels changed")
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
