#!/usr/bin/env python3
"""Snakemake's cluster-status command for Slurm: prints running, success or
failed for one job, given its id as sbatch --parsable printed it.

    slurm_status.py JOBID

Without a status command Snakemake learns that a job ended only from marker
files the job script writes itself, so a job that Slurm ends (cancelled, out
of time or memory, its node lost) leaves the workflow waiting for ever.

scontrol knows a job until MinJobAge (300 s by default) after its end; after
that sacct does, where the site keeps accounting. A job known to neither
ended long ago unseen and counts as failed (Snakemake then reruns it). When
Slurm cannot be asked at all the answer is running, so that Snakemake asks
again: a status command that fails aborts the whole workflow.
"""

import re
import subprocess
import sys

SUCCESS = {"COMPLETED"}
FAILED = {"FAILED", "CANCELLED", "TIMEOUT", "OUT_OF_MEMORY", "NODE_FAIL", "BOOT_FAIL", "DEADLINE", "PREEMPTED"}


def ask(command):
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None, ""
    return done.returncode, done.stdout + done.stderr


def job_state(job):
    """The job's state, "" when Slurm no longer knows it, None when Slurm
    could not be asked."""
    status, text = ask(["scontrol", "show", "job", "-o", job])
    if status == 0:
        found = re.search(r"\bJobState=(\S+)", text)
        return found.group(1) if found else None
    if status is None or "Invalid job id" not in text:
        return None
    status, text = ask(["sacct", "--noheader", "--allocations", "--parsable2", "--format=State", "--jobs", job])
    if status != 0:
        # With accounting off the job is gone; otherwise ask again later.
        return "" if "accounting storage is disabled" in text else None
    # "CANCELLED by 0" names who cancelled it.
    return text.split()[0] if text.strip() else ""


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    state = job_state(argv[1].split(";")[0])
    if state is None:
        print("running")
    elif state in SUCCESS:
        print("success")
    elif state in FAILED or state == "":
        print("failed")
    else:
        print("running")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
