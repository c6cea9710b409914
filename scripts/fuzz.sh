#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target] [target ...]
# Corpora grow in $BUILD_DIR/fuzz/corpus/<target>, seeded from tests/fuzz/seeds/<target>;
# a crash leaves its input in $BUILD_DIR/fuzz/artifacts.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}/fuzz
seconds=${1:-60}
shift || true
# libFuzzer comes with clang's runtime libraries.
for p in clang libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
    break
  fi
done
cmake -S "$here/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$here"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  seeds=()
  [ -d "$here/tests/fuzz/seeds/$t" ] && seeds=("$here/tests/fuzz/seeds/$t")
  echo "fuzz: $t for ${seconds}s"
  "$build/$t" -max_total_time="$seconds" -artifact_prefix="$build/artifacts/$t-" -print_final_stats=1 \
    "$corpus" "${seeds[@]}"
done
