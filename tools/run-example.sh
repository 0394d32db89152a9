#!/usr/bin/env bash
# Runs the engine in one bundled example folder: tools/run-example.sh <folder> <mode>.
# The engine ends with status 1 when it wrote its result (the callers' convention), so
# the status is tested for 1 here rather than left to `set -e`.
set -u
engine=${LAKELIGHT:-$(cd "$(dirname "$0")/.." && pwd)/build/release/bin/lakelight}
folder=$1
mode=$2
(cd "$folder" && "$engine" "$mode")
status=$?
if [ "$status" -ne 1 ]; then
    echo "lakelight $mode in $folder ended with status $status (1 means written)" >&2
    exit 1
fi
echo "lakelight $mode: wrote $(cd "$folder" && ls -t | head -n 1) in $folder"
