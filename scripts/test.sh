#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test,
# and the tests whose expectations differ by edition once more in the evaluation edition.
# The output ends with ctest's summary of the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
. scripts/test-env.sh
build_tests "$jobs"
build_edition_tests "$jobs"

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

# The evaluation edition's tests first, so that the output ends with the whole suite's summary; a failure in
# either run fails the script once both have run.
status=0
(cd build-eval && ctest --output-on-failure -j "$jobs" --timeout 600 -L '^edition$') || status=1
(cd build-test && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1
exit $status
