#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing; a script that
# needs more names them as arguments (scripts/stress.sh: stress-ng).
set -euo pipefail
need=(cmake g++ make pkg-config qt6-base-dev libpugixml-dev libssl-dev openssl
      libgtest-dev libgmock-dev libbenchmark-dev ccache srecord binutils xvfb xauth
      libcurl4-openssl-dev locales "$@")
missing=()
for p in "${need[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
