# Sourced by the test scripts: builds the instrumented test build and sets the environment its tests run
# in (offscreen Qt, the sanitizers' options, which the fuzz runs take too). The leak suppressions come from
# ctest itself, which gives every test of a sanitized build the sanitizers' options and the checked-in
# suppressions (cmake/SuiteTests.cmake): a ctest run by hand passes as this one does.
# ccache keys paths inside the work tree relative to it, so a fresh clone anywhere reuses what an earlier
# build compiled.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
build_tests() {
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=ON -DTVK_BENCH=ON >/dev/null
    cmake --build build-test -j "$1"
}
# The evaluation edition (TVK_EVALUATION) changes only what the shell offers, so only the programs whose
# tests expect it (label "edition", target edition_tests) are built again in that edition, with the same
# options: ccache serves every object but the few the edition changes.
build_edition_tests() {
    cmake -S . -B build-eval -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=ON -DTVK_BENCH=ON -DTVK_EVALUATION=ON \
        >/dev/null
    cmake --build build-eval -j "$1" --target edition_tests
}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
