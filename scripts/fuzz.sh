#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target] [target ...]
# Corpora grow in $BUILD_DIR/fuzz/corpus/<target>, seeded from tests/fuzz/seeds/<target>;
# a crash leaves its input in $BUILD_DIR/fuzz/artifacts. FUZZ_JOBS=N runs N targets at
# once (each still for the full time), with each target's output in
# $BUILD_DIR/fuzz/logs/<target>.log; the runs of every target are listed at the end.
# FUZZ_BUILD=0 runs the targets as they were last built; FUZZ_TIMEOUT=S makes an input
# that runs longer than S seconds (25 by default) a finding. JOBS=N chooses how many
# compile jobs the build runs (one per processor by default). The script fails when any
# target finds something.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}/fuzz
seconds=${1:-60}
shift || true
if [ "${FUZZ_BUILD:-1}" != 0 ]; then
  # libFuzzer comes with clang's runtime libraries.
  for p in clang libclang-rt-14-dev; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
      break
    fi
  done
  cmake -S "$here/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$build" -j"${JOBS:-$(nproc)}"
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$here"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
mkdir -p "$build/artifacts" "$build/logs"
# Known leaks of system libraries, each checked to be theirs alone.
export LSAN_OPTIONS="suppressions=$here/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
jobs=${FUZZ_JOBS:-1}
# libFuzzer's own limit on one input is 20 minutes, longer than a run.
timeout=${FUZZ_TIMEOUT:-25}
run_target() {
  local t=$1 corpus=$build/corpus/$1
  mkdir -p "$corpus"
  local seeds=() dict=()
  [ -d "$here/tests/fuzz/seeds/$t" ] && seeds=("$here/tests/fuzz/seeds/$t")
  [ -f "$here/tests/fuzz/$t.dict" ] && dict=(-dict="$here/tests/fuzz/$t.dict")
  "$build/$t" -max_total_time="$seconds" -timeout="$timeout" -artifact_prefix="$build/artifacts/$t-" \
    -print_final_stats=1 "${dict[@]}" "$corpus" "${seeds[@]}"
}
# Each target's exit status goes beside its log: the summary reads it from there, however
# the target's job was waited for.
for t in "${targets[@]}"; do rm -f "$build/logs/$t.status"; done
if [ "$jobs" -le 1 ]; then
  for t in "${targets[@]}"; do
    echo "fuzz: $t for ${seconds}s"
    status=0
    run_target "$t" 2>&1 | tee "$build/logs/$t.log" || status=$?
    echo "$status" >"$build/logs/$t.status"
  done
else
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    echo "fuzz: $t for ${seconds}s (log in $build/logs/$t.log)"
    (
      status=0
      run_target "$t" >"$build/logs/$t.log" 2>&1 || status=$?
      echo "$status" >"$build/logs/$t.status"
    ) &
  done
  wait
fi
# A finding is what libFuzzer reports and writes out: a crash, a leak, a timeout, running
# out of memory, or a unit slower than its report threshold (10 s). Any finding, and any
# target that did not end well, fails the run.
failed=0
echo "fuzz: runs per target"
for t in "${targets[@]}"; do
  log=$build/logs/$t.log
  status=$(cat "$build/logs/$t.status" 2>/dev/null || echo "unknown")
  runs=$( (grep -ho 'stat::number_of_executed_units: [0-9]*' "$log" 2>/dev/null || true) | tail -n 1 | awk '{print $2}')
  finding=$(grep -c -e '^==[0-9]*== *ERROR' -e '^SUMMARY: ' -e 'deadly signal' -e 'out-of-memory' -e 'Test unit written' \
    "$log" 2>/dev/null || true)
  if [ "${finding:-0}" -gt 0 ]; then
    verdict="FINDING, see its log"
  elif [ "$status" != 0 ]; then
    verdict="ended with status $status, see its log"
  else
    verdict="no finding"
  fi
  [ "$verdict" = "no finding" ] || failed=1
  printf '  %-20s %12s runs  %s\n' "$t" "${runs:-?}" "$verdict"
done
exit "$failed"
