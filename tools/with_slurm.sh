#!/usr/bin/env bash
# A private one-node Slurm on this machine, for running the workflow's
# cluster profile against the real scheduler: starts munged, slurmctld and
# slurmd on free ports of their own, waits until the node is idle, runs
# COMMAND with SLURM_CONF naming this cluster, then cancels the jobs left
# and stops exactly the daemons it started, whatever ends the run.
#   tools/with_slurm.sh DIR COMMAND [ARG ...]
# DIR receives slurm.conf, the daemons' logs and `daemons` (name, process
# id, start time of each). Exit status: the command's; 77 when Slurm cannot
# run here (the reason on standard error). A site's own Slurm is never
# touched: clients find this one through SLURM_CONF (munge through the
# socket it names), never through /etc/slurm or the default ports.
#
# The daemons belong to a keeper process detached from this script, which
# stops them when this script ends or disappears, so that even a test
# killed outright (a CTest timeout sends SIGKILL) leaves nothing running.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The start time of a live process (not a zombie), so that a recorded
# process id is never mistaken for a later process that reuses it.
start_time() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  [ "$1" != Z ] && echo "${20}"
}

alive() { [ "$(start_time "$1" || true)" = "$2" ]; }

# ---- the keeper: owns the daemons, stops them when its owner is gone ----
if [ "${1:-}" = --keeper ]; then
  owner=$2 dir=$3 run=$4
  owner_start=$(start_time "$owner") || exit 0
  stop_requested=false
  trap 'stop_requested=true' TERM INT HUP
  export SLURM_CONF=$dir/slurm.conf
  daemons=()  # name pid start, three words each

  start() {  # NAME COMMAND...
    local name=$1
    shift
    "$@" > "$dir/$name.out" 2>&1 < /dev/null &
    local pid=$!
    local started
    started=$(start_time "$pid") || { echo "$name exited at once (see $dir/$name.out)"; return 0; }
    daemons+=("$name" "$pid" "$started")
    echo "$name $pid $started" >> "$dir/daemons"
  }

  stop_all() {
    local i name pid started wait
    if [ -n "$(running_pid slurmctld)" ]; then
      # Jobs outlive slurmd (their slurmstepd is apart), so cancel them first.
      local jobs
      jobs=$(squeue -h -o %A 2>/dev/null || true)
      if [ -n "$jobs" ]; then
        echo "cancelling jobs: $jobs"
        # shellcheck disable=SC2086
        scancel $jobs || true
        for wait in $(seq 40); do
          [ -z "$(squeue -h -o %A 2>/dev/null || true)" ] && break
          sleep 0.5
        done
      fi
    fi
    for ((i = ${#daemons[@]} - 3; i >= 0; i -= 3)); do
      name=${daemons[i]} pid=${daemons[i + 1]} started=${daemons[i + 2]}
      alive "$pid" "$started" || continue
      kill -TERM "$pid" 2> /dev/null || true
      for wait in $(seq 40); do
        alive "$pid" "$started" || break
        sleep 0.25
      done
      if alive "$pid" "$started"; then
        echo "$name ($pid) did not stop on SIGTERM: killing it"
        kill -KILL "$pid" 2> /dev/null || true
      fi
    done
    echo "stopped"
  }

  running_pid() {  # NAME: its process id when it still runs
    local i
    for ((i = 0; i < ${#daemons[@]}; i += 3)); do
      if [ "${daemons[i]}" = "$1" ] && alive "${daemons[i + 1]}" "${daemons[i + 2]}"; then
        echo "${daemons[i + 1]}"
      fi
    done
  }

  echo "keeper $$ $(start_time $$)" > "$run/keeper"
  node=$(sed -n 's/^NodeName=\([^ ]*\).*/\1/p' "$dir/slurm.conf")
  start munged munged --foreground --force --socket="$run/munge.socket" --key-file="$run/munge.key" \
    --pid-file="$run/munged.pid" --seed-file="$run/munged.seed"
  for wait in $(seq 40); do
    [ -S "$run/munge.socket" ] && break
    sleep 0.25
  done
  start slurmctld slurmctld -D -f "$SLURM_CONF"
  start slurmd slurmd -D -f "$SLURM_CONF" -N "$node"
  touch "$run/started"
  while ! $stop_requested && alive "$owner" "$owner_start"; do
    sleep 0.5 &
    wait $! || true
  done
  stop_all
  rm -rf "$run"
  exit 0
fi

# ---- the owner: configures, hands the daemons to a keeper, runs COMMAND ----
if [ $# -lt 2 ]; then
  echo "usage: tools/with_slurm.sh DIR COMMAND [ARG ...]" >&2
  exit 2
fi
cannot_run() {
  # As root (and on CI) Slurm can always be had, so a failure there is one.
  if [ "$(id -u)" -eq 0 ] || [ -n "${CI:-}" ]; then
    echo "with_slurm.sh: $*" >&2
    exit 1
  fi
  echo "with_slurm.sh: skipped: $*" >&2
  exit 77
}
[ "$(id -u)" -eq 0 ] || cannot_run "slurmd must run as root (it starts each job as the user who submitted it)"
"$root/tools/install_deps.sh" slurm || cannot_run "the Slurm packages could not be installed"

dir=$1
shift
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
(cd "$dir" && rm -f slurm.conf plugstack.conf daemons keeper.log munged.out slurmctld.out slurmctld.log \
   slurmd.out slurmd.log)
# Sockets, the munge key and the daemons' state: private, and on a short
# path (a socket's path has at most 107 bytes).
run=$(mktemp -d "${TMPDIR:-/tmp}/labelmex-slurm.XXXXXX")
chmod 700 "$run"
mkdir "$run/state" "$run/spool"
dd if=/dev/urandom of="$run/munge.key" bs=128 count=1 status=none
chmod 400 "$run/munge.key"

# Two free ports, neither Slurm's default 6817 nor 6818.
read -r controller_port node_port < <(/usr/bin/python3 -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in sockets))')

# The node as slurmd finds it (name, CPUs, memory), reached over loopback.
node_line=$(slurmd -C | head -n 1)
node=$(sed -n 's/^NodeName=\([^ ]*\).*/\1/p' <<< "$node_line")
[ -n "$node" ] || cannot_run "slurmd -C did not describe this machine: $node_line"
cat > "$dir/slurm.conf" << EOF
# One node, one partition; written by tools/with_slurm.sh.
$node_line NodeAddr=127.0.0.1 State=UNKNOWN
ClusterName=labelmex
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$run/munge.socket
StateSaveLocation=$run/state
SlurmdSpoolDir=$run/spool
SlurmctldPidFile=$run/slurmctld.pid
SlurmdPidFile=$run/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
# No cgroups: these run inside containers too, and Slurm 22.05's slurmd
# fails outright with CgroupPlugin=disabled.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SchedulerType=sched/backfill
MpiDefault=none
ReturnToService=2
# Accounting is off, so finished jobs are known only while their records
# are kept: keep them for the cluster's life.
MinJobAge=86400
KillWait=5
MailProg=/bin/true
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
: > "$dir/plugstack.conf"
export SLURM_CONF=$dir/slurm.conf

keeper_started=false
keeper=""
command_pid=""
finish() {
  local status=$? wait
  trap - EXIT INT TERM HUP
  if [ -n "$command_pid" ] && kill -0 "$command_pid" 2> /dev/null; then
    kill -TERM "$command_pid" 2> /dev/null || true
    wait "$command_pid" 2> /dev/null || true
  fi
  # A keeper just started names itself first thing.
  for wait in $(seq 20); do
    { ! $keeper_started || [ -n "$keeper" ] || [ -f "$run/keeper" ]; } && break
    sleep 0.25
  done
  if [ -z "$keeper" ] && [ -f "$run/keeper" ]; then
    keeper=$(cut -d' ' -f2,3 "$run/keeper")
  fi
  if [ -n "$keeper" ]; then
    # shellcheck disable=SC2086
    set -- $keeper
    kill -TERM "$1" 2> /dev/null || true
    for wait in $(seq 240); do
      alive "$1" "$2" || break
      sleep 0.25
    done
    alive "$1" "$2" && echo "with_slurm.sh: the keeper ($1) did not finish: see $dir/keeper.log" >&2
  fi
  rm -rf "$run"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Detached (its parent exits at once), so that killing this script's
# process tree leaves the keeper to clean up.
( setsid "$0" --keeper "$$" "$dir" "$run" < /dev/null > "$dir/keeper.log" 2>&1 & )
keeper_started=true

show_logs() {
  local log
  for log in keeper.log munged.out slurmctld.out slurmctld.log slurmd.out slurmd.log; do
    [ -s "$dir/$log" ] && { echo "--- $dir/$log"; tail -n 20 "$dir/$log"; }
  done >&2
}
state=""
for wait in $(seq 120); do
  if [ -z "$keeper" ] && [ -f "$run/keeper" ] && [ -f "$run/started" ]; then
    keeper=$(cut -d' ' -f2,3 "$run/keeper")
  fi
  if [ -n "$keeper" ]; then
    state=$(sinfo -h -n "$node" -o %t 2> /dev/null || true)
    [ "$state" = idle ] && break
  fi
  sleep 0.5
done
if [ "$state" != idle ]; then
  show_logs
  echo "with_slurm.sh: the node $node is not idle after 60 s (state: ${state:-unknown})" >&2
  exit 1
fi

# In the background so that a signal reaches the traps at once; with this
# script's standard input, which bash would otherwise replace by /dev/null.
"$@" <&0 &
command_pid=$!
set +e
wait "$command_pid"
status=$?
set -e
command_pid=""
exit "$status"
