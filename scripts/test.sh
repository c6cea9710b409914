#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh" "$build"
cmake --build "$build" -j"${JOBS:-$(nproc)}"
cd "$build"
ctest --output-on-failure -j"${JOBS:-$(nproc)}"
