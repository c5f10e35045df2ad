#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test.
# The output ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
. scripts/test-env.sh
build_tests "$jobs"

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

cd build-test && ctest --output-on-failure -j "$jobs" --timeout 600
