#!/usr/bin/env bash
# Two builds of the engine side by side: whole runs of the bundled examples on every core,
# the two binaries taking turns, and the best wall time of each. On a virtual machine whose
# host is shared the speed the cores give moves from minute to minute; runs that take turns
# see the same host, where two benchmarks one after the other may not.
#
#   bench/compare_binaries.sh OLD NEW [N] [MODES]    (defaults: 6 runs each, "B E N U T")
#
# OLD and NEW are `lakelight` binaries (for example one built from an earlier commit in a
# git worktree). Every run must end with the engine's status 1, and the two results of a
# mode must be the same bytes.
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 OLD NEW [N] [MODES]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "$1")
new=$(realpath "$2")
runs=${3:-6}
modes=${4:-B E N U T}
work=$(mktemp -d "${TMPDIR:-/tmp}/lakelight-binaries-XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/engine_runs.sh
. "$root/bench/engine_runs.sh"

echo "nproc $(nproc); $(lscpu | sed -n 's/^Model name: *//p' | head -n 1);" \
    "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
for mode in $modes; do
    example=$(example_of "$mode")
    best_old="" best_new=""
    for folder in old new; do cp -r "$root/examples/$example" "$work/$mode-$folder"; done
    for _ in $(seq "$runs"); do
        ns=$(cd "$work/$mode-old" && engine_run_ns "$old" "$mode") || exit 1
        if [ -z "$best_old" ] || [ "$ns" -lt "$best_old" ]; then best_old=$ns; fi
        ns=$(cd "$work/$mode-new" && engine_run_ns "$new" "$mode") || exit 1
        if [ -z "$best_new" ] || [ "$ns" -lt "$best_new" ]; then best_new=$ns; fi
    done
    if ! cmp -s "$work/$mode-old/$(result_of "$mode")" "$work/$mode-new/$(result_of "$mode")"; then
        echo "mode $mode: the two binaries' results differ" >&2
        exit 1
    fi
    echo "mode $mode ($example): old $(echo "scale=1; $best_old / 1000000" | bc) ms," \
        "new $(echo "scale=1; $best_new / 1000000" | bc) ms (best of $runs each, taking turns)"
done
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
