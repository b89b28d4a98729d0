#!/usr/bin/env bash
# Installs what is missing, builds the instrument and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)"
app="build/Tamborix4_artefacts/RelWithDebInfo/Standalone/Tamborix 4"
exec "$app"
