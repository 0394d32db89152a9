#!/usr/bin/env bash
# Runs every fuzz target of the fuzz preset in turn (build/fuzz/bin), each on its corpus
# folder build/fuzz/corpus/<target>, seeded from the bundled examples and tests/fixtures.
#
#   fuzz/run.sh --time SECONDS [--jobs N] [target...]   each target for SECONDS (make fuzz)
#   fuzz/run.sh --runs N --time SECONDS [target...]     each for N inputs, at most SECONDS (CI)
#
# A crash, a leak or a sanitizer report ends the script with status 1; the input that
# caused it is left as build/fuzz/findings/<target>/crash-* (turn it into a fixture of the
# ordinary tests, tests/fixtures). Standard output and error of the targets themselves are
# closed (-close_fd_mask=3); the fuzzer's own report and the sanitizers' still appear.
set -u
cd "$(dirname "$0")/.."
budget=()
jobs=1
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --time) budget+=(-max_total_time="$2"); shift 2 ;;
        --runs) budget+=(-runs="$2"); shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done
[ ${#budget[@]} -gt 0 ] || budget=(-max_total_time=60)
[ ${#targets[@]} -gt 0 ] ||
    targets=(param_reader_fuzz mode_run_fuzz scene_build_fuzz png_result_fuzz phase_paste_fuzz
             view_scene_fuzz view_spectrum_fuzz sweep_plan_fuzz sweep_manifest_fuzz
             explore_state_fuzz)
fuzz/make_corpus.py build/fuzz/corpus || exit 1
status=0
for target in "${targets[@]}"; do
    binary=$PWD/build/fuzz/bin/$target
    findings=$PWD/build/fuzz/findings/$target
    log=$findings/last-run.log
    mkdir -p "$findings"
    # A target's own dictionary (fuzz/<target>.dict) when it has one.
    dict=$PWD/fuzz/lakelight.dict
    [ -f "$PWD/fuzz/$target.dict" ] && dict=$PWD/fuzz/$target.dict
    parallel=()
    [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
    echo "== $target ${budget[*]} ${parallel[*]}"
    # The targets that run modes work in a folder of their own: every path is absolute.
    (cd "$findings" && "$binary" -dict="$dict" -close_fd_mask=3 \
        -artifact_prefix="$findings/" \
        -timeout=10 -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1 "${budget[@]}" "${parallel[@]}" \
        "$OLDPWD/build/fuzz/corpus/$target" >"$log" 2>&1)
    result=$?
    [ "$jobs" -gt 1 ] && cat "$findings"/fuzz-*.log >>"$log" 2>/dev/null
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done)|ERROR|SUMMARY' "$log"
    if [ $result -ne 0 ] || ls "$findings" | grep -qE '^(crash|leak|timeout|oom)-'; then
        tail -40 "$log" >&2
        echo "$target: a finding; the input is in $findings" >&2
        status=1
    fi
done
exit $status
