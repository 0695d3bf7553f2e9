"""A folder of images through labelmex on dask.distributed, equal to a serial
run: on a LocalCluster of worker processes (the example's default), and on a
cluster of its own started as a real one is, a `dask scheduler` and two
`dask worker` processes on loopback ports, with the README's code and the
example pointed at its address."""

import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest
import tifffile
from dask.distributed import Client

import dask_folder
import labelmex
from label_images import split_labels

README = Path(__file__).resolve().parents[2] / "README.md"
EXAMPLE = Path(dask_folder.__file__).resolve()


def write_images(folder, count=8):
    folder.mkdir()
    images = {f"well_{k:02d}.tif": split_labels(500 + k, shape=(90, 120), labels=80) for k in range(count)}
    for name, image in images.items():
        tifffile.imwrite(folder / name, image)
    return images


def assert_repaired(images, out_folder, dtype=np.uint16):
    """Every image repaired in out_folder as a serial call repairs it, in
    `dtype` (the example's: the command's uint16 for these labels)."""
    assert sorted(os.listdir(out_folder)) == sorted(images)
    for name, image in images.items():
        repaired = tifffile.imread(out_folder / name)
        assert repaired.dtype == dtype
        np.testing.assert_array_equal(repaired, labelmex.fragment_merge(image))
    assert any((labelmex.fragment_merge(image) != image).any() for image in images.values())


def test_folder_on_worker_processes_equals_serial_run(tmp_path):
    in_folder, out_folder, serial_folder = tmp_path / "in", tmp_path / "out", tmp_path / "serial"
    images = write_images(in_folder)
    serial_folder.mkdir()

    with dask_folder.local_cluster(workers=2) as cluster, Client(cluster) as client:
        figures = dask_folder.repair_folder(client, str(in_folder), str(out_folder))
        workers = client.run(os.getpid)
    assert len(set(workers.values()) | {os.getpid()}) == 3, "the work must run in two other processes"

    serial = [dask_folder.repair_file(str(in_folder / name), str(serial_folder)) for name in sorted(images)]
    assert figures == serial
    assert_repaired(images, out_folder)


def dask_command(subcommand):
    """The Debian command for `dask SUBCOMMAND` (older releases have only
    dask-SUBCOMMAND), run by this interpreter, so that the workers import
    the labelmex this test imports."""
    for name, arguments in (("dask", [subcommand]), (f"dask-{subcommand}", [])):
        path = shutil.which(name, path=os.path.dirname(sys.executable)) or shutil.which(name)
        if path:
            return [sys.executable, path, *arguments]
    pytest.fail(f"neither `dask {subcommand}` nor dask-{subcommand} is installed (python3-distributed)")


# Looked up here, not in the forked child, where loading could deadlock.
prctl = ctypes.CDLL(None, use_errno=True).prctl
PR_SET_PDEATHSIG = 1


def end_with_this_process():
    """In the child: SIGTERM when the test process dies, however it dies."""
    prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


@pytest.fixture
def scheduler(tmp_path):
    """The address of a scheduler with two single-threaded workers, each a
    process of its own on a free loopback port (the scheduler picks its
    port and writes it to its scheduler file); all three are stopped by
    their process ids at the end, whatever the test did."""
    scheduler_file = tmp_path / "scheduler.json"
    logs = tmp_path / "cluster-logs"
    logs.mkdir()
    processes = []

    def start(name, command):
        log = open(logs / f"{name}.log", "w")
        processes.append((name, subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                                 stdin=subprocess.DEVNULL, preexec_fn=end_with_this_process)))
        log.close()

    try:
        start("scheduler", dask_command("scheduler") + [
            "--host", "127.0.0.1", "--port", "0", "--no-dashboard", "--scheduler-file", str(scheduler_file)])
        for k in (1, 2):
            # No nanny: the worker that runs the tasks is the process started here.
            start(f"worker-{k}", dask_command("worker") + [
                "--scheduler-file", str(scheduler_file), "--host", "127.0.0.1", "--nthreads", "1",
                "--no-nanny", "--no-dashboard", "--name", f"worker-{k}", "--death-timeout", "60"])
        address = None
        for _ in range(600):
            if scheduler_file.exists():
                try:
                    address = json.loads(scheduler_file.read_text())["address"]
                    break
                except (ValueError, KeyError):
                    pass
            if any(process.poll() is not None for _, process in processes):
                break
            time.sleep(0.05)
        assert address, "the scheduler gave no address: " + (logs / "scheduler.log").read_text()
        assert re.fullmatch(r"tcp://127\.0\.0\.1:\d+", address), address
        with Client(address, timeout=30) as client:
            client.wait_for_workers(2, timeout=60)
            pids = set(client.run(os.getpid).values())
        assert pids == {process.pid for name, process in processes if name.startswith("worker")}
        yield address
    finally:
        for name, process in reversed(processes):
            process.terminate()
        for name, process in reversed(processes):
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def readme_cluster_code():
    """The README's snippet for a real cluster's scheduler: the indented
    block that connects to one."""
    blocks = re.findall(r"(?:\n    .*|\n)+", README.read_text())
    found = [block for block in blocks if 'Client("tcp://scheduler:8786")' in block]
    assert len(found) == 1, "the README has no one snippet for a cluster's scheduler"
    return "\n".join(line[4:] for line in found[0].splitlines())


def test_readme_code_on_a_scheduler_with_two_workers(tmp_path, scheduler):
    images = write_images(tmp_path / "plate")
    code = readme_cluster_code()
    for placeholder in ("tcp://scheduler:8786", "/shared/plate", "/shared/repaired"):
        assert placeholder in code, placeholder
    # The snippet as a user runs it, with the folders and the address put
    # in; the output folder is left for the code to make.
    code = (code.replace("tcp://scheduler:8786", scheduler)
                .replace("/shared/plate", str(tmp_path / "plate"))
                .replace("/shared/repaired", str(tmp_path / "repaired")))
    code += "\nimport json\nprint(json.dumps(done))\n"
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout.splitlines()[-1]) == sorted(images)
    assert_repaired(images, tmp_path / "repaired", dtype=np.int32)  # the images' own


def test_example_on_a_scheduler_with_two_workers(tmp_path, scheduler):
    images = write_images(tmp_path / "plate")
    run = subprocess.run([sys.executable, str(EXAMPLE), str(tmp_path / "plate"), str(tmp_path / "repaired"),
                          scheduler], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert_repaired(images, tmp_path / "repaired")


def test_example_takes_the_worker_count_and_the_patterns_and_writes_what_the_command_writes(tmp_path, command):
    plate = tmp_path / "plate"
    images = write_images(plate, count=4)
    for old, new in zip(sorted(images), ["a.tif", "b.TIF", "c.tiff", "d.png"]):
        (plate / old).rename(plate / new)
    (plate / "notes.txt").write_text("not an image")
    big = split_labels(9, shape=(40, 50), labels=30).astype(np.int64) * 3000  # labels beyond uint16
    tifffile.imwrite(plate / "e.TIF", big)
    run = subprocess.run([sys.executable, str(EXAMPLE), str(plate), str(tmp_path / "repaired"), "--workers", "3",
                          "--pattern", "*.TIF", "--pattern", "*.tiff"], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[0] == "a LocalCluster of 3 worker processes"
    assert sorted(os.listdir(tmp_path / "repaired")) == ["b.TIF", "c.tiff", "e.TIF"]
    for name in ["b.TIF", "c.tiff", "e.TIF"]:
        done = subprocess.run([command, "fragment-merge", str(plate / name), "-o", str(tmp_path / ("by-command-" + name))],
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        with tifffile.TiffFile(tmp_path / "repaired" / name) as ours, \
                tifffile.TiffFile(tmp_path / ("by-command-" + name)) as theirs:
            assert (ours.pages[0].dtype, ours.pages[0].compression) == (theirs.pages[0].dtype, theirs.pages[0].compression)
            np.testing.assert_array_equal(ours.asarray(), theirs.asarray())
    assert tifffile.imread(tmp_path / "repaired" / "e.TIF").dtype == np.int32


def test_example_refuses_workers_with_a_scheduler_and_a_count_below_one(tmp_path):
    for extra in (["tcp://127.0.0.1:1", "--workers", "2"], ["--workers", "0"]):
        run = subprocess.run([sys.executable, str(EXAMPLE), str(tmp_path), str(tmp_path / "out"), *extra],
                             capture_output=True, text=True, timeout=60)
        assert run.returncode == 2 and "--workers" in run.stderr, run.stderr
