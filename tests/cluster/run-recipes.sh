#!/bin/bash
# Runs the cluster recipes of examples/README.md as a user would: the Slurm
# job array on a one-node Slurm started here by hand (munge, slurmctld and
# slurmd, no systemd), then the GNU parallel recipe on this host. Every
# result must equal varnix-segment run directly, byte for byte.
#
#   tests/cluster/run-recipes.sh [BUILD_DIR]
#
# Needs root (slurmd starts each job as its user) and the packages of
# scripts/install-deps.sh --cluster. The daemons' configuration, key,
# sockets, state, logs and pid files live in one temporary folder; the
# daemons are stopped by their pid files and the folder is removed at the
# end, also when a check fails.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
segment="$build/bin/varnix-segment"
here="$repo/tests/cluster"
# The recipes' parameters, for the direct runs that their results must
# equal.
params=(--classes 3 --beta 7.5)
# How examples/README.md joins the reports.
join_reports="awk 'FNR > 1 || NR == 1' reports/*.csv > phases.csv"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$here/check-readme.sh"
grep -qxF "    $join_reports" "$repo/examples/README.md" ||
    fail "examples/README.md does not join the reports with: $join_reports"
[ -x "$segment" ] || fail "$segment is not built"
[ "$(id -u)" -eq 0 ] || fail "needs root: slurmd starts each job as its user"
PATH="$PATH:/usr/sbin"
for tool in munged mungekey slurmctld slurmd sbatch scontrol parallel; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing (scripts/install-deps.sh --cluster installs it)"
done

# Nothing of a Slurm job or a parallel setting this test may run under.
while read -r name; do
    unset "$name"
done < <(env | sed -n 's/^\(SLURM_[A-Z_]*\|SBATCH_[A-Z_]*\|SQUEUE_[A-Z_]*\|PARALLEL\)=.*/\1/p')

started=$EPOCHREALTIME
umask 022
# In /tmp whatever TMPDIR says: munged wants every folder above its socket
# searchable by all.
work=$(mktemp -d /tmp/varnix-cluster.XXXXXX)
chmod 755 "$work"
mkdir -m 700 "$work/munge"
mkdir "$work/state" "$work/spool" "$work/log" "$work/run" "$work/home" "$work/shim"

stop_daemon() { # pid files..., each stopped with TERM, then KILL after 10 s
    local file pids=()
    for file in "$@"; do
        [ -s "$file" ] && pids+=("$(cat "$file")")
    done
    [ ${#pids[@]} -gt 0 ] || return 0
    kill "${pids[@]}" 2>/dev/null || true
    local pid tries
    for pid in "${pids[@]}"; do
        for ((tries = 0; tries < 100; tries++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    done
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    local ctld=$work/run/slurmctld.pid
    if [ -s "$ctld" ] && kill -0 "$(cat "$ctld")" 2>/dev/null; then
        local jobs
        jobs=$(squeue -h -o %A 2>/dev/null | sort -u || true)
        if [ -n "$jobs" ]; then
            # shellcheck disable=SC2086
            scancel $jobs 2>/dev/null || true
            for ((tries = 0; tries < 50; tries++)); do
                [ -z "$(squeue -h -o %A 2>/dev/null)" ] && break
                sleep 0.2
            done
        fi
    fi
    stop_daemon "$work/run/slurmd.pid" "$work/run/slurmctld.pid" "$work/run/munged.pid"
    if [ "$status" -ne 0 ]; then
        local log
        for log in "$work"/log/*.log "$work"/slurm/logs/*.log; do
            [ -f "$log" ] || continue
            echo "--- ${log#"$work"/}" >&2
            tail -n 20 "$log" >&2
        done
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A varnix-segment first on the PATH that logs how it was called, so that
# the threads a task was given can be checked; the build's own is behind it.
cat > "$work/shim/varnix-segment" <<EOF
#!/bin/sh
printf '%s\n' "\${SLURM_ARRAY_TASK_ID:-}: \$*" >> "$work/calls.log"
exec "$segment" "\$@"
EOF
chmod +x "$work/shim/varnix-segment"
export PATH="$work/shim:$build/bin:$PATH"
export HOME="$work/home"

# --- The one-node Slurm ------------------------------------------------------

# Two free loopback ports, taken at once so that they differ.
read -r ctld_port slurmd_port < <(/usr/bin/python3 -c '
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))')
node=$(uname -n)
node=${node%%.*}
# config_overrides lets the node have the CPUs and memory written here
# whatever the machine has, so that all four tasks of 4 CPUs and 4 GB run at
# once; nothing binds or limits them (task/none, no cgroups). There is no
# accounting (it needs slurmdbd and a database); each task's state and exit
# code are read from the job completion log instead, which slurmctld writes
# as the task ends. A MinJobAge this short keeps sbatch --wait looking every
# 2 s rather than at ever longer intervals.
cat > "$work/slurm.conf" <<EOF
ClusterName=varnixtest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/run/munge.socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/run/slurmctld.pid
SlurmdPidFile=$work/run/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
PlugStackConfig=$work/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
MailProg=/bin/true
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
MinJobAge=5
JobCompType=jobcomp/filetxt
JobCompLoc=$work/log/jobcomp.txt
NodeName=$node NodeAddr=127.0.0.1 CPUs=16 RealMemory=16384 State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
: > "$work/plugstack.conf"
export SLURM_CONF="$work/slurm.conf"

mungekey --create --keyfile="$work/munge/munge.key"
munged --key-file="$work/munge/munge.key" --socket="$work/run/munge.socket" \
    --pid-file="$work/run/munged.pid" --log-file="$work/log/munged.log" \
    --seed-file="$work/munge/munged.seed"
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF" -N "$node"
for ((tries = 0; ; tries++)); do
    [ "$(sinfo -h -n "$node" -o %T 2>/dev/null)" = idle ] && break
    [ "$tries" -lt 100 ] || fail "the node did not come up"
    sleep 0.2
done

# --- Inputs and their direct results -----------------------------------------

# Four inputs: two of the same name in different folders, one broken (text
# named .tif), one more. Task 3 is the broken one.
inputs=(micrographs/a/cells.tif micrographs/b/cells.tif micrographs/broken.tif
    micrographs/c/grains.tif)
broken=3
make_inputs() { # in the current folder
    mkdir -p micrographs/a micrographs/b micrographs/c
    "$here/make-image.py" micrographs/a/cells.tif 1
    "$here/make-image.py" micrographs/b/cells.tif 2
    echo "not an image" > micrographs/broken.tif
    "$here/make-image.py" micrographs/c/grains.tif 3
    printf '%s\n' "${inputs[@]}" > inputs.txt
}
mend_broken() {
    "$here/make-image.py" micrographs/broken.tif 4
}
result_of() { # input: its result under segmented/
    local base=${1##*/}
    echo "segmented/${1%/*}/${base%.*}-segmented.tif"
}

# The direct runs, on the mended inputs, from a folder of the same layout so
# that the reports name the inputs alike.
mkdir "$work/direct"
cd "$work/direct"
make_inputs
mend_broken
mkdir expected
for i in "${!inputs[@]}"; do
    "$segment" "${params[@]}" --quiet --report "expected/$((i + 1)).csv" \
        "${inputs[i]}" "expected/$((i + 1)).tif"
done
cmp -s expected/1.tif expected/2.tif &&
    fail "the two inputs named cells.tif give the same result, so a mix-up would pass"
expected_rows=$(for i in "${!inputs[@]}"; do tail -n +2 "expected/$((i + 1)).csv"; done | sort)
header=$(head -n 1 expected/1.csv)

check_results() { # task numbers whose results must be there and right
    local task
    for task in "$@"; do
        cmp "$work/direct/expected/$task.tif" "$(result_of "${inputs[task - 1]}")" ||
            fail "the result of ${inputs[task - 1]} differs from varnix-segment's own"
    done
}
check_joined_reports() {
    eval "$join_reports"
    [ "$(head -n 1 phases.csv)" = "$header" ] ||
        fail "the joined report does not start with the header"
    [ "$(grep -cxF "$header" phases.csv)" -eq 1 ] ||
        fail "the joined report holds the header more than once"
    [ "$(tail -n +2 phases.csv | sort)" = "$expected_rows" ] ||
        fail "the joined report's rows differ from those of the direct runs"
}
stale_result() { # the first result, replaced by text that a rerun must keep or replace
    echo stale > "$(result_of "${inputs[0]}")"
}
check_stale() {
    [ "$(cat "$(result_of "${inputs[0]}")")" = stale ] ||
        fail "a result was replaced without --overwrite"
}

# --- The Slurm job array -----------------------------------------------------

mkdir "$work/slurm"
cd "$work/slurm"
make_inputs
sbatch_script="$repo/examples/slurm/segment.sbatch"

task_state() { # job id, task: "STATE EXITCODE" from the job completion log
    local fields='.* JobState=\([A-Z_]*\) .* ExitCode=\([0-9:]*\).*'
    sed -n "/ ArrayJobId=$1 ArrayTaskId=$2 /s/$fields/\1 \2/p" "$work/log/jobcomp.txt"
}
check_task() { # job id, task, state, exit code
    local got
    got=$(task_state "$1" "$2")
    [ "$got" = "$3 $4" ] || fail "task $2 of job $1 ended '$got', not '$3 $4'"
}
check_threads() { # task, threads it must have been given
    tail -n 1 < <(grep "^$1: " "$work/calls.log") | grep -q -- "--threads $2 " ||
        fail "task $1 did not run with --threads $2: $(grep "^$1: " "$work/calls.log" | tail -n 1)"
}
submitted() { # sbatch's output: the job id
    sed -n 's/^Submitted batch job \([0-9]*\)$/\1/p' "$1"
}

status=0
SBATCH_WAIT=1 "$repo/examples/slurm/submit.sh" > submit.out || status=$?
job=$(submitted submit.out)
[ -n "$job" ] || fail "submit.sh submitted nothing: $(cat submit.out)"
[ "$status" -eq 1 ] || fail "sbatch --wait ended with $status, not the broken task's 1"
for task in 1 2 3 4; do
    if [ "$task" -eq "$broken" ]; then
        check_task "$job" "$task" FAILED 1:0
    else
        check_task "$job" "$task" COMPLETED 0:0
    fi
    check_threads "$task" 4
done
check_results 1 2 4
[ -e "$(result_of "${inputs[broken - 1]}")" ] && fail "the broken input has a result"
grep -qF "varnix-segment: ${inputs[broken - 1]}: not an image" "logs/${job}_$broken.log" ||
    fail "the broken task's log does not name the file and the reason"

# Only the broken task again, after mending its file, with fewer CPUs.
mend_broken
sbatch --wait --cpus-per-task=2 --array="$broken" "$sbatch_script" > resubmit.out ||
    fail "the resubmitted task failed: $(cat "logs/$(submitted resubmit.out)_$broken.log")"
check_task "$(submitted resubmit.out)" "$broken" COMPLETED 0:0
check_threads "$broken" 2
check_results 1 2 3 4

# A result that exists stays without --overwrite, and is replaced with it.
stale_result
status=0
sbatch --wait --array=1 "$sbatch_script" > exists.out || status=$?
[ "$status" -eq 1 ] || fail "a task whose result exists ended with $status, not 1"
check_task "$(submitted exists.out)" 1 FAILED 1:0
grep -qF -- "--overwrite" "logs/$(submitted exists.out)_1.log" ||
    fail "the log of a task whose result exists does not say so"
check_stale
sbatch --wait --array=1 "$sbatch_script" --overwrite > overwrite.out ||
    fail "the task with --overwrite failed"
check_task "$(submitted overwrite.out)" 1 COMPLETED 0:0
check_results 1 2 3 4
check_joined_reports
slurm_done=$EPOCHREALTIME

# --- GNU parallel on this host -----------------------------------------------

mkdir "$work/parallel"
cd "$work/parallel"
make_inputs
echo 4/: > hosts.txt
parallel_script="$repo/examples/parallel/segment.sh"
joblog=logs/parallel.log
job_exit() { # job number: its exit code in the last line of the job log that has it
    awk -F '\t' -v seq="$1" '$1 == seq { code = $7 } END { print code }' "$joblog"
}

status=0
"$parallel_script" 2> stderr.txt || status=$?
[ "$status" -eq 1 ] || fail "parallel ended with $status, not the 1 file that failed"
grep -qF "varnix-segment: ${inputs[broken - 1]}: not an image" stderr.txt ||
    fail "parallel's standard error does not name the broken file and the reason"
for task in 1 2 3 4; do
    [ "$(job_exit "$task")" = "$([ "$task" -eq "$broken" ] && echo 1 || echo 0)" ] ||
        fail "the job log gives job $task exit code $(job_exit "$task")"
done
check_results 1 2 4

mend_broken
runs=$(wc -l < "$joblog")
PARALLEL=--resume-failed "$parallel_script" || fail "the run of the failed file again failed"
[ "$(wc -l < "$joblog")" -eq $((runs + 1)) ] || fail "--resume-failed ran more than the failed file"
[ "$(job_exit "$broken")" = 0 ] || fail "the mended file failed again"
check_results 1 2 3 4

stale_result
status=0
"$parallel_script" 2> stderr.txt || status=$?
[ "$status" -eq 4 ] || fail "parallel over four existing results ended with $status, not 4"
grep -qF -- "--overwrite" stderr.txt ||
    fail "parallel's standard error does not say the results exist"
check_stale
"$parallel_script" --overwrite || fail "parallel with --overwrite failed"
check_results 1 2 3 4
check_joined_reports

cd "$repo"
awk -v start="$started" -v slurm="$slurm_done" -v end="$EPOCHREALTIME" 'BEGIN {
    printf "Cluster recipes passed: Slurm %.1f s, parallel %.1f s\n", slurm - start, end - slurm }'
