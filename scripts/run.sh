#!/usr/bin/env bash
# Installs what is missing, builds a release build, lays out the application folder and starts the tool
# on the simulated gauge with the shipped sample configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTVK_TESTS=OFF -DTVK_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"
cd build-release/appfolder
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting under xvfb-run."
    exec xvfb-run -a ./TVK_RAZA2 "$@"
fi
exec ./TVK_RAZA2 "$@"
