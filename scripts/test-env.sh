# Sourced by the test scripts: builds the instrumented test build and sets the environment its tests run
# in (offscreen Qt, the sanitizers' options and the checked-in suppressions).
# ccache keys paths inside the work tree relative to it, so a fresh clone anywhere reuses what an earlier
# build compiled.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
build_tests() {
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=ON -DTVK_BENCH=ON >/dev/null
    cmake --build build-test -j "$1"
}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
