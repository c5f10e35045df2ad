#!/usr/bin/env bash
# Runs every test the way a shared CI machine may run them: "loaded" runs ctest -j8 beside stress-ng
# --cpu 8, "pinned" runs ctest -j8 on two cores (taskset -c 0,1). With no argument both run, one after
# the other; a number after the modes repeats them (scripts/stress.sh loaded pinned 3). Each run prints
# the load average it started at and its wall time after ctest's summary. PIN_CPUS names other cores for
# the pinned runs (PIN_CPUS=2,3), so that runs from several clones can share a larger machine.
set -euo pipefail
cd "$(dirname "$0")/.."
modes=()
repeat=1
for a in "$@"; do
    case "$a" in
        loaded | pinned) modes+=("$a") ;;
        [0-9]*) repeat=$a ;;
        *) echo "usage: $0 [loaded] [pinned] [repeat]" >&2; exit 2 ;;
    esac
done
[ ${#modes[@]} -gt 0 ] || modes=(loaded pinned)
scripts/deps.sh stress-ng
. scripts/test-env.sh
build_tests "$(nproc)"

stressor=""
stop_stressor() { [ -z "$stressor" ] || { kill "$stressor" 2>/dev/null || true; wait "$stressor" 2>/dev/null || true; }; stressor=""; }
trap stop_stressor EXIT

failed=0
summary=()
for ((r = 1; r <= repeat; r++)); do
    for mode in "${modes[@]}"; do
        load=$(cut -d' ' -f1-3 /proc/loadavg)
        echo "==== $mode, run $r of $repeat, load average at start: $load"
        pin=()
        if [ "$mode" = loaded ]; then
            stress-ng --cpu 8 --quiet &
            stressor=$!
        else
            pin=(taskset -c "${PIN_CPUS:-0,1}")
        fi
        start=$SECONDS
        status=0
        (cd build-test && "${pin[@]}" ctest --output-on-failure -j 8 --timeout 600) || status=$?
        stop_stressor
        took=$((SECONDS - start))
        [ "$status" -eq 0 ] || failed=1
        summary+=("$mode run $r: $([ "$status" -eq 0 ] && echo passed || echo FAILED) in ${took} s (load average at start $load)")
        echo "==== $mode, run $r: ${took} s"
    done
done
printf '%s\n' "${summary[@]}"
exit "$failed"
