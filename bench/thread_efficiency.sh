#!/usr/bin/env bash
# Thread efficiency of whole engine runs on the bundled examples: the best of N wall times
# of `lakelight X` pinned to one core (taskset -c 0) and to the first THREADS cores
# (taskset -c 0-(THREADS-1)), and wall on 1 / (THREADS x wall on THREADS). Process start
# and exit are part of each time.
#
#   bench/thread_efficiency.sh [THREADS] [N] [MODES]    (defaults: nproc, 5, "B E N U T")
#
# Uses build/release/bin/lakelight; every run must end with the engine's status 1, and the
# results on one core and on THREADS cores must be the same bytes.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/release/bin/lakelight
threads=${1:-$(nproc)}
runs=${2:-5}
modes=${3:-B E N U T}
work=$(mktemp -d "${TMPDIR:-/tmp}/lakelight-efficiency-XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/engine_runs.sh
. "$root/bench/engine_runs.sh"

# best CORES MODE: the least wall time of `runs` runs, in seconds.
best() {
    local least=""
    for _ in $(seq "$runs"); do
        local ns
        ns=$(engine_run_ns taskset -c "$1" "$bin" "$2") || exit 1
        if [ -z "$least" ] || [ "$ns" -lt "$least" ]; then least=$ns; fi
    done
    echo "scale=4; $least / 1000000000" | bc
}

echo "nproc $(nproc); $(lscpu | sed -n 's/^Model name: *//p' | head -n 1);" \
    "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
for mode in $modes; do
    example=$(example_of "$mode")
    run=$work/$mode
    cp -r "$root/examples/$example" "$run"
    cd "$run" || exit 1
    one=$(best 0 "$mode") || exit 1
    cp "$(result_of "$mode")" one-core.txt
    many=$(best "0-$((threads - 1))" "$mode") || exit 1
    if ! cmp -s one-core.txt "$(result_of "$mode")"; then
        echo "mode $mode: the result on $threads cores differs from the one on one core" >&2
        exit 1
    fi
    echo "mode $mode ($example): 1 core $one s, $threads cores $many s," \
        "efficiency $(echo "scale=3; $one / ($threads * $many)" | bc)"
done
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
