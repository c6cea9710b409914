#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of
# its own and runs the whole test suite there. Any report stops the test that made it.
# Leaks inside the GL driver and SDL's video back-ends are suppressed by
# tests/sanitize/lsan.supp; nothing of our own code is.
# Usage: scripts/sanitize.sh [ctest arguments ...]   (e.g. -R EngineTest)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
asan_build=${SANITIZE_BUILD_DIR:-$here/build-asan}

# setup.sh installs the packages and builds luabind; the sanitized build links the
# luabind the ordinary build was configured with.
bash "$here/scripts/setup.sh" "$build" >/dev/null
luabind_root=$(sed -n 's/^LUABIND_ROOT:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ -z "$luabind_root" ] || [ ! -d "$luabind_root" ]; then
  echo "sanitize: no luabind found through $build/CMakeCache.txt" >&2
  exit 1
fi

# gcc's flow analysis sees uninitialised values through the sanitizers' own checks
# (in <regex> among others); the ordinary build keeps that warning.
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
flags+=" -Wno-maybe-uninitialized"
cmake -S "$here" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUABIND_ROOT="$luabind_root" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$asan_build" -j"${JOBS:-$(nproc)}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_odr_violation=2:print_stacktrace=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/tests/sanitize/lsan.supp:print_suppressions=0"
# Mesa unloads its driver when a GL context goes, and a leak inside an unloaded library
# has no name to match a suppression with. Loading the driver up front keeps it mapped
# until exit. (The sanitizer's runtime starts before any preloaded library all the same.)
libdir=/usr/lib/$(gcc -print-multiarch)
preload=()
for lib in "$libdir"/libgallium*.so "$libdir"/dri/swrast_dri.so; do
  [ -e "$lib" ] && preload+=("$lib")
done
ASAN_OPTIONS+=":verify_asan_link_order=0"
export LD_PRELOAD="${preload[*]}"
cd "$asan_build"
ctest --output-on-failure -j"${JOBS:-$(nproc)}" "$@"
