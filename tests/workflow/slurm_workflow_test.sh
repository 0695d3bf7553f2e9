#!/usr/bin/env bash
# The workflow through workflow/profiles/slurm on a real one-node Slurm, the
# one tools/with_slurm.sh starts around this script: each rule's case must
# give the serial batch's files byte for byte, and Slurm's own records must
# show every job of the rule completed on the node. Then a job that Slurm
# ends half way must fail and run again, not be waited for.
#   tools/with_slurm.sh DIR slurm_workflow_test.sh LABELMEX SNAKEMAKE SOURCE_DIR WORK
set -euo pipefail
labelmex=$1 snakemake=$2 source=$3 work=$4
fail() { echo "slurm workflow test: $*" >&2; exit 1; }
[ -n "${SLURM_CONF:-}" ] || fail "no SLURM_CONF: run this through tools/with_slurm.sh"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
node=$(sinfo -h -o %N)

# The workflow through the profile, bounded in time: without a way to learn
# that Slurm ended a job, Snakemake would wait for it for ever.
#   snakemake_slurm LOG CONFIG...
snakemake_slurm() {
  local log=$1
  shift
  timeout -k 10 300 "$snakemake" -s "$source/workflow/Snakefile" --profile "$source/workflow/profiles/slurm" \
    --latency-wait 5 --config "$@" > "$log" 2>&1
}

# Slurm's job ids for the jobs Snakemake submitted, as its log names them.
submitted_jobs() { sed -n "s/^Submitted job [0-9]* with external jobid '\([0-9]*\)'.*/\1/p" "$1"; }

# A field of Slurm's record of a job (accounting is off, so scontrol, not
# sacct, knows finished jobs).
job_field() { scontrol show job -o "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# through_slurm NAME RULE JOBS CONFIG...: the workflow into NAME/ (its log
# NAME.log); Snakemake must have submitted JOBS jobs, and Slurm must know
# each as RULE's, completed on this node, with its output in the profile's
# logs/slurm/RULE-ID.out.
through_slurm() {
  local name=$1 rule=$2 jobs=$3 ids id
  shift 3
  snakemake_slurm "$name.log" output_dir="$name" "$@" || { cat "$name.log"; fail "$name: snakemake failed"; }
  ids=$(submitted_jobs "$name.log")
  [ "$(wc -w <<< "$ids")" -eq "$jobs" ] || fail "$name: not $jobs jobs submitted: $ids"
  for id in $ids; do
    [ "$(job_field "$id" JobName)" = "labelmex-$rule" ] || fail "$name: job $id is not $rule's"
    [ "$(job_field "$id" JobState)" = COMPLETED ] || fail "$name: job $id $(job_field "$id" JobState)"
    [ "$(job_field "$id" ExitCode)" = 0:0 ] || fail "$name: job $id exit code $(job_field "$id" ExitCode)"
    [ "$(job_field "$id" NodeList)" = "$node" ] || fail "$name: job $id ran on '$(job_field "$id" NodeList)'"
    [ "$(job_field "$id" StdOut)" = "$work/logs/slurm/$rule-$id.out" ] && [ -s "logs/slurm/$rule-$id.out" ] \
      || fail "$name: job $id wrote no log in logs/slurm"
  done
}

# same_files SERIAL RESULTS: the same file names, the same bytes.
same_files() {
  [ "$(ls "$1")" = "$(ls "$2")" ] || fail "$2 holds '$(ls "$2" | xargs)', not '$(ls "$1" | xargs)'"
  local f
  for f in "$1"/*; do
    cmp "$f" "$2/${f##*/}" || fail "$2/${f##*/} differs from $f"
  done
}

/usr/bin/python3 "$source/tests/workflow/make_label_images.py" images 6 192

# fragment-merge: the rule repair, one job per image.
"$labelmex" fragment-merge images/*.tif -o serial_repair/ -j 1 --quiet
through_slurm repair repair 6 input_dir=images "labelmex=$labelmex"
same_files serial_repair repair/labels

# marker-flood: the rule grow, one job per pair of markers and mask.
/usr/bin/python3 "$source/tests/workflow/make_marker_images.py" markers masks 4 160
"$labelmex" marker-flood markers/*.tif --masks masks -o serial_grow/ -j 1 --quiet
through_slurm grow grow 4 marker_dir=markers mask_dir=masks "labelmex=$labelmex"
same_files serial_grow grow/grown

# A job that Slurm ends half way (cancelled here; a time or memory limit
# does the same) fails, and the profile's retry runs it again: the first
# attempt at plate_004 waits until it is cancelled.
cat > held_labelmex << EOF
#!/bin/sh
case "\$*" in
  *plate_004*) if mkdir held 2> /dev/null; then echo "\$SLURM_JOB_ID" > held/job.tmp; mv held/job.tmp held/job; exec sleep 600; fi ;;
esac
exec "$labelmex" "\$@"
EOF
chmod +x held_labelmex
snakemake_slurm retried.log input_dir=images output_dir=retried "labelmex=$work/held_labelmex" &
workflow=$!
for wait in $(seq 240); do
  [ -s held/job ] && break
  kill -0 "$workflow" 2> /dev/null || break
  sleep 0.5
done
[ -s held/job ] || { cat retried.log; fail "the held job never started"; }
held=$(cat held/job)
scancel "$held"
wait "$workflow" || { cat retried.log; fail "a job Slurm cancelled was not run again"; }
[ "$(job_field "$held" JobState)" = CANCELLED ] || fail "job $held: $(job_field "$held" JobState), not CANCELLED"
[ "$(submitted_jobs retried.log | wc -l)" -eq 7 ] || fail "not 6 jobs and one retry: $(submitted_jobs retried.log | xargs)"
same_files serial_repair retried/labels
echo "slurm workflow test: passed"
