"""Repairs a folder of label images on a dask.distributed cluster.

    python3 dask_folder.py IN_FOLDER OUT_FOLDER [SCHEDULER_ADDRESS]

Every *.tif of IN_FOLDER goes through labelmex.fragment_merge on some
worker; the repaired labels are written as int32 TIFF files of the same
name to OUT_FOLDER, which every worker must reach (a shared file system on
a real cluster). Without an address the script starts a LocalCluster of
worker processes on this machine. Each worker needs labelmex and tifffile.
"""

import glob
import os
import sys

import dask.bag
import numpy as np
import tifffile
from dask.distributed import Client, LocalCluster

import labelmex


def repair_file(path, out_folder):
    """Repairs one file; gives (file name, labels, pixels changed)."""
    image = tifffile.imread(path)
    repaired = labelmex.fragment_merge(image)
    tifffile.imwrite(os.path.join(out_folder, os.path.basename(path)), repaired)
    labels = int(np.count_nonzero(np.unique(repaired)))
    return os.path.basename(path), labels, int(np.count_nonzero(repaired != image))


def repair_folder(client, in_folder, out_folder):
    """Repairs every *.tif of in_folder on the client's cluster, one task per
    file; gives repair_file's figures in file-name order."""
    os.makedirs(out_folder, exist_ok=True)
    files = sorted(glob.glob(os.path.join(in_folder, "*.tif")))
    bag = dask.bag.from_sequence(files, npartitions=max(1, len(files)))
    return client.compute(bag.map(repair_file, out_folder=out_folder)).result()


def local_cluster(workers=2):
    """Worker processes on this machine, one thread each, reached over the
    loopback interface only."""
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address=None)


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    in_folder, out_folder = argv[1], argv[2]
    cluster = None if len(argv) == 4 else local_cluster()
    client = Client(argv[3] if cluster is None else cluster)
    try:
        for name, labels, changed in repair_folder(client, in_folder, out_folder):
            print(f"{name}: {labels} labels, {changed} pixels changed")
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
