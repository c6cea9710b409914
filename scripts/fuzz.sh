#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target] [target ...]
# Corpora grow in $BUILD_DIR/fuzz/corpus/<target>, seeded from tests/fuzz/seeds/<target>;
# a crash leaves its input in $BUILD_DIR/fuzz/artifacts. FUZZ_JOBS=N runs N targets at
# once (each still for the full time), with each target's output in
# $BUILD_DIR/fuzz/logs/<target>.log; the runs of every target are listed at the end.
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
mkdir -p "$build/artifacts" "$build/logs"
# Known leaks of system libraries, each checked to be theirs alone.
export LSAN_OPTIONS="suppressions=$here/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
jobs=${FUZZ_JOBS:-1}
run_target() {
  local t=$1 corpus=$build/corpus/$1
  mkdir -p "$corpus"
  local seeds=() dict=()
  [ -d "$here/tests/fuzz/seeds/$t" ] && seeds=("$here/tests/fuzz/seeds/$t")
  [ -f "$here/tests/fuzz/$t.dict" ] && dict=(-dict="$here/tests/fuzz/$t.dict")
  "$build/$t" -max_total_time="$seconds" -artifact_prefix="$build/artifacts/$t-" -print_final_stats=1 \
    "${dict[@]}" "$corpus" "${seeds[@]}"
}
failed=0
if [ "$jobs" -le 1 ]; then
  for t in "${targets[@]}"; do
    echo "fuzz: $t for ${seconds}s"
    run_target "$t" 2>&1 | tee "$build/logs/$t.log" || failed=1
  done
else
  pids=()
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || failed=1; done
    echo "fuzz: $t for ${seconds}s (log in $build/logs/$t.log)"
    run_target "$t" >"$build/logs/$t.log" 2>&1 &
  done
  while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
fi
echo "fuzz: runs per target"
for t in "${targets[@]}"; do
  runs=$(grep -ho 'stat::number_of_executed_units: [0-9]*' "$build/logs/$t.log" | tail -n 1 | awk '{print $2}')
  finding=$(grep -c '^==[0-9]*==ERROR\|^SUMMARY: \|deadly signal\|out-of-memory\|Test unit written' "$build/logs/$t.log" || true)
  printf '  %-20s %12s runs  %s\n' "$t" "${runs:-?}" "$([ "$finding" -eq 0 ] && echo 'no finding' || echo 'FINDING, see its log')"
done
exit "$failed"
