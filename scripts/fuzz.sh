#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/ and runs each
# for the given number of seconds (default 180), with its dictionary and seed
# corpus when tests/fuzz has them. Findings are written to build-fuzz/findings/.
# Usage: scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
shift || true
build=$here/build-fuzz
# With LUABIND_ROOT given, the packages and luabind are taken as already there.
if [ -z "${LUABIND_ROOT:-}" ]; then
  bash "$here/scripts/setup.sh" "$here/build" >/dev/null
  LUABIND_ROOT=$here/build/deps/luabind-install
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOAK_FUZZ=ON -DBUILD_TESTING=OFF \
  -DLUABIND_ROOT="$LUABIND_ROOT" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$here"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j4 --target "${targets[@]}"
mkdir -p "$build/findings"
for t in "${targets[@]}"; do
  area=${t%_fuzz}
  corpus=$build/corpus/$area
  mkdir -p "$corpus"
  [ -d "$here/tests/fuzz/corpus/$area" ] && cp -n "$here/tests/fuzz/corpus/$area"/* "$corpus"/ 2>/dev/null || true
  args=(-max_total_time="$seconds" -artifact_prefix="$build/findings/$t-")
  [ -f "$here/tests/fuzz/$area.dict" ] && args+=(-dict="$here/tests/fuzz/$area.dict")
  echo "fuzz: $t for ${seconds}s"
  "$build/tests/fuzz/$t" "${args[@]}" "$corpus"
done
