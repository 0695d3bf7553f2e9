#!/usr/bin/env bash
# tools/with_slurm.sh killed half way, by SIGTERM and by SIGKILL (what a
# CTest timeout sends), while a job runs: the job and every daemon it
# started must be gone soon after, and its private folder too.
#   slurm_cleanup_test.sh SOURCE_DIR WORK
set -euo pipefail
source=$1 work=$2
fail() { echo "slurm cleanup test: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

# The start time of a live process, so that a reused process id is not
# taken for the one recorded.
start_time() {
  local stat
  stat=$(cat "/proc/$1/stat" 2> /dev/null) || return 1
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  [ "$1" != Z ] && echo "${20}"
}
gone() { [ "$(start_time "$1" || true)" != "$2" ]; }  # PID START

for signal in TERM KILL; do
  dir=$work/$signal
  mkdir -p "$dir"
  # The command submits a job that records its process id, then waits.
  "$source/tools/with_slurm.sh" "$dir/cluster" bash -c "
    echo \$\$ > $dir/command.pid
    sbatch --output=/dev/null --wrap 'echo \$\$ > $dir/job.pid.tmp && mv $dir/job.pid.tmp $dir/job.pid && exec sleep 600'
    exec sleep 600" > "$dir/with_slurm.log" 2>&1 &
  owner=$!
  for wait in $(seq 120); do
    [ -s "$dir/job.pid" ] && break
    if ! kill -0 "$owner" 2> /dev/null; then
      status=0
      wait "$owner" || status=$?
      cat "$dir/with_slurm.log" >&2
      [ "$status" -eq 77 ] && exit 77
      fail "with_slurm.sh ended with status $status before the job ran"
    fi
    sleep 0.5
  done
  [ -s "$dir/job.pid" ] || { kill -TERM "$owner"; fail "the job did not start within 60 s"; }
  job=$(cat "$dir/job.pid")
  job_start=$(start_time "$job") || fail "the job ended by itself"
  run=$(sed -n 's/^AuthInfo=socket=\(.*\)\/munge.socket$/\1/p' "$dir/cluster/slurm.conf")
  command=$(cat "$dir/command.pid")

  kill -"$signal" "$owner"
  wait "$owner" 2> /dev/null || true
  # A SIGKILL leaves the command itself (CTest kills the whole tree); the
  # test started it, so the test ends it.
  kill "$command" 2> /dev/null || true

  for wait in $(seq 120); do
    left=""
    while read -r name pid start; do
      gone "$pid" "$start" || left="$left $name($pid)"
    done < "$dir/cluster/daemons"
    gone "$job" "$job_start" || left="$left job($job)"
    [ -d "$run" ] && left="$left $run"
    [ -z "$left" ] && break
    sleep 0.5
  done
  [ -z "$left" ] || fail "still there 60 s after SIG$signal:$left"
  [ "$(wc -l < "$dir/cluster/daemons")" -eq 3 ] || fail "SIG$signal: not three daemons: $(cat "$dir/cluster/daemons")"
done
echo "slurm cleanup test: passed"
