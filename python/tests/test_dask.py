"""A folder of images through labelmex on a dask.distributed LocalCluster of
worker processes, with the example's own code, equal to a serial run."""

import os

import numpy as np
import tifffile
from dask.distributed import Client

import dask_folder
import labelmex
from label_images import split_labels


def test_folder_on_worker_processes_equals_serial_run(tmp_path):
    in_folder, out_folder, serial_folder = tmp_path / "in", tmp_path / "out", tmp_path / "serial"
    for folder in (in_folder, serial_folder):
        folder.mkdir()
    images = {f"well_{k:02d}.tif": split_labels(500 + k, shape=(90, 120), labels=80) for k in range(8)}
    for name, image in images.items():
        tifffile.imwrite(in_folder / name, image)

    with dask_folder.local_cluster(workers=2) as cluster, Client(cluster) as client:
        figures = dask_folder.repair_folder(client, str(in_folder), str(out_folder))
        workers = client.run(os.getpid)
    assert len(set(workers.values()) | {os.getpid()}) == 3, "the work must run in two other processes"

    serial = [dask_folder.repair_file(str(in_folder / name), str(serial_folder)) for name in sorted(images)]
    assert figures == serial
    assert sum(changed for _, _, changed in figures) > 0
    for name, image in images.items():
        np.testing.assert_array_equal(tifffile.imread(out_folder / name), labelmex.fragment_merge(image))
