#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=ON -DTVK_BENCH=ON >/dev/null
cmake --build build-test -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-test && ctest --output-on-failure -j "$jobs" --timeout 600)

# The parsers of outside input are fuzzed briefly when clang is there.
if command -v clang++ >/dev/null 2>&1; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVK_FUZZ=ON >/dev/null
    cmake --build build-fuzz -j "$jobs"
    for f in build-fuzz/fuzz/fuzz_*; do
        [ -x "$f" ] || continue
        name=$(basename "$f")
        corpus=fuzz/corpus/${name#fuzz_}
        mkdir -p build-fuzz/corpus-$name
        echo "fuzzing $name"
        "$f" -max_total_time=5 -rss_limit_mb=2048 build-fuzz/corpus-$name $( [ -d "$corpus" ] && echo "$corpus" ) \
            > build-fuzz/$name.log 2>&1 || { tail -50 build-fuzz/$name.log; exit 1; }
    done
fi
