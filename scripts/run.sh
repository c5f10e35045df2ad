#!/usr/bin/env bash
# Installs what is missing, builds a release build, lays out the application folder and starts the tool
# on the simulated gauge with the shipped sample configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# TVK_EVALUATION=1 builds the evaluation edition (README); the option is set either way, so the build
# folder never keeps the other edition from an earlier run.
evaluation=OFF
[ "${TVK_EVALUATION:-0}" = 1 ] && evaluation=ON
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTVK_TESTS=OFF -DTVK_BENCH=OFF \
    -DTVK_EVALUATION=$evaluation >/dev/null
cmake --build build-release -j "$(nproc)"
cd build-release/appfolder
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting under xvfb-run."
    exec xvfb-run -a ./TVK_RAZA2 "$@"
fi
exec ./TVK_RAZA2 "$@"
