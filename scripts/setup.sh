#!/usr/bin/env bash
# Installs every Debian package the project needs, builds luabind against Lua 5.1
# and configures the build. Once everything is there it needs neither root nor the
# network: luabind's source and its built library are kept in the user's cache
# ($XDG_CACHE_HOME, default ~/.cache), by the source package's version, and every
# build folder uses them from there.
# With --bench it installs only what the benchmark runs beside the engine (its
# outside references, LOVE and PhysFS), which the game and the tests do without; the benchmark's
# build target runs it so.
# Usage: scripts/setup.sh [build-dir]
#        scripts/setup.sh --bench [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bench_only=0
if [ "${1:-}" = "--bench" ]; then
  bench_only=1
  shift
fi
build=${1:-$here/build}

packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  liblua5.1-0-dev
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-thread-dev libboost-date-time-dev
  libtinyxml-dev zlib1g-dev libminizip-dev
  libogg-dev libtheora-dev libvorbis-dev
  libutfcpp-dev
  libsdl2-dev libsdl2-image-dev libjpeg-dev libpng-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libsndfile1-dev libopenmpt-dev
  libgtest-dev libgmock-dev libbenchmark-dev python3
  # the built-in font's picture is drawn from DejaVu Sans by scripts/make_system_font.py
  fonts-dejavu-core python3-pil
  xvfb xauth
  # the device asks GLX how a window swaps; the program's tests move the input focus
  # on an X server of their own
  libx11-dev
)
# the benchmark's outside references: LOVE's hello world for start-up and memory, and
# PhysFS, what LOVE reads zips with, for loads from packs
[ "$bench_only" -eq 0 ] || packages=(love libphysfs1)

say() { echo "setup: $*"; }
fail() { echo "setup: $*" >&2; exit 1; }

is_root() { [ "$(id -u)" -eq 0 ]; }

# How long apt waits for another apt or dpkg run to let go of its lock.
lock_timeout=600

# The process holding one of apt's locks now, as "pid (name)"; empty when none does.
# dpkg and apt take POSIX locks, which /proc/locks lists by device and inode.
apt_lock_holder() {
  local f dev id pid lists archives status
  eval "$(apt-config shell lists Dir::State::lists/d archives Dir::Cache::archives/d status Dir::State::status/f)"
  status=${status:-/var/lib/dpkg/status}
  for f in "${status%/*}/lock-frontend" "${status%/*}/lock" "${lists}lock" "${archives}lock"; do
    [ -e "$f" ] || continue
    dev=$(stat -c %d "$f")
    id=$(printf '%02x:%02x:%d' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$(stat -c %i "$f")")
    pid=$(awk -v id="$id" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks)
    if [ -n "$pid" ]; then
      echo "$pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo "?"))"
      return
    fi
  done
}

# apt's and dpkg's own output goes here, not to the terminal; a failure shows its end.
apt_log=$build/apt.log

# apt-get as root. While another apt or dpkg run holds the package lock it waits,
# saying so: apt's own lock timeout covers dpkg's lock but not that of its lists.
apt_run() {
  local holder waited=0
  holder=$(apt_lock_holder)
  if [ -n "$holder" ]; then
    say "apt's package lock is held by process $holder; waiting up to $((lock_timeout / 60)) minutes for it"
    while [ -n "$holder" ] && [ "$waited" -lt "$lock_timeout" ]; do
      sleep 2
      waited=$((waited + 2))
      holder=$(apt_lock_holder)
    done
    [ -z "$holder" ] || fail "apt's package lock is still held by process $holder; run set-up again once it is done"
  fi
  mkdir -p "$build"
  echo "--- apt-get $*" >>"$apt_log"
  if ! DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_timeout" "$@" </dev/null >>"$apt_log" 2>&1; then
    echo "setup: apt-get $* failed; the end of $apt_log:" >&2
    tail -n 40 "$apt_log" >&2
    exit 1
  fi
}

# --- Debian packages -------------------------------------------------------------
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# --- apt's sources: where luabind's source package comes from -------------------
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
apt_sourcelist=/etc/apt/sources.list
apt_sourceparts=/etc/apt/sources.list.d/
eval "$(apt-config shell apt_sourcelist Dir::Etc::sourcelist/f apt_sourceparts Dir::Etc::sourceparts/d)"

# Every entry of apt's sources, one line each: type, address, suite, components and
# its Signed-By (lines of an embedded key joined by \001), separated by tabs. Both
# the one-line format (sources.list, *.list) and deb822 (*.sources) are read.
apt_entries() {
  local f
  for f in "$apt_sourcelist" "$apt_sourceparts"*.list; do
    [ -f "$f" ] || continue
    awk '{
      line = $0; sub(/#.*/, "", line)
      opts = ""
      if (match(line, /\[[^]]*\]/)) {
        opts = substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, 1, RSTART - 1) " " substr(line, RSTART + RLENGTH)
      }
      n = split(line, f, /[ \t]+/); k = 0
      for (i = 1; i <= n; i++) if (f[i] != "") w[++k] = f[i]
      if (k < 3) next
      comps = ""; for (i = 4; i <= k; i++) comps = comps (comps == "" ? "" : " ") w[i]
      signed = ""; m = split(opts, o, /[ \t]+/)
      for (i = 1; i <= m; i++) if (o[i] ~ /^signed-by=/) signed = substr(o[i], 11)
      print w[1] "\t" w[2] "\t" w[3] "\t" comps "\t" signed
    }' "$f"
  done
  for f in "$apt_sourceparts"*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush(  nt, nu, ns, a, b, c, T, U, S) {
        if (types != "" && enabled != "no") {
          nt = split(types, T, /[ \t]+/); nu = split(uris, U, /[ \t]+/); ns = split(suites, S, /[ \t]+/)
          for (a = 1; a <= nt; a++) for (b = 1; b <= nu; b++) for (c = 1; c <= ns; c++)
            if (T[a] != "" && U[b] != "" && S[c] != "") print T[a] "\t" U[b] "\t" S[c] "\t" comps "\t" signed
        }
        types = uris = suites = comps = signed = enabled = key = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (key == "signed-by") signed = signed "\001" $0; next }
      {
        colon = index($0, ":"); key = tolower(substr($0, 1, colon - 1)); val = substr($0, colon + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", val)
        if (key == "types") types = val; else if (key == "uris") uris = val
        else if (key == "suites") suites = val; else if (key == "components") comps = val
        else if (key == "signed-by") signed = val; else if (key == "enabled") enabled = tolower(val)
      }
      END { flush() }' "$f"
  done
}

# Entries of the given type for this release's main component.
main_entries() {
  apt_entries | awk -F'\t' -v type="$1" -v suite="$suite" '$1 == type && $3 == suite && (" " $4 " ") ~ / main /'
}

deb_src_entry_file=${apt_sourceparts}oak-adventure-deb-src.sources

# The deb-src entry set-up adds when apt has none: the addresses and key of the
# machine's own entry for this release, since a mirror that serves its binaries
# serves its sources too. Empty when apt's sources name no such entry.
deb_src_entry() {
  main_entries deb | awk -F'\t' '
    NR == 1 { signed = $5 }
    $5 == signed && !seen[$2]++ { uris = uris (uris == "" ? "" : " ") $2 }
    END {
      if (uris == "") exit
      print "Types: deb-src"; print "URIs: " uris; print "Suites: " suite; print "Components: main"
      if (signed != "") { gsub(/\001/, "\n", signed); print "Signed-By: " signed }
    }' suite="$suite"
}

# --- luabind ------------------------------------------------------------------------
# Debian's binary package is built for Lua 5.2, so the source package is built against
# Lua 5.1. Nothing of it lives in the repository or the build folder.
cache_home=${XDG_CACHE_HOME:-}
case $cache_home in /*) ;; *) cache_home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.cache ;; esac
lb_cache_root=$cache_home/oak-adventure/luabind

# The newest version of the source package that apt's deb-src lists know; empty
# without any.
apt_luabind_version() {
  local v best=""
  while read -r v; do
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done < <(apt-cache showsrc --only-source luabind 2>/dev/null | sed -n 's/^Version: //p')
  echo "$best"
}

# The newest version built in the cache; empty when none is.
cached_luabind_version() {
  local d v best=""
  for d in "$lb_cache_root"/*/install/.built; do
    [ -f "$d" ] || continue
    v=$(basename "$(dirname "$(dirname "$d")")")
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done
  echo "$best"
}

# The version apt's deb-src lists name; without them (no deb-src entry, or its lists
# not read yet) a build already in the cache serves as it is.
luabind_version() {
  local v
  v=$(apt_luabind_version)
  [ -n "$v" ] || v=$(cached_luabind_version)
  echo "$v"
}
lb_version=bench-only
[ "$bench_only" -eq 1 ] || lb_version=$(luabind_version)
has_deb_src() { [ -n "$(main_entries deb-src)" ]; }

# --- What only root can do ---------------------------------------------------------------
if ! is_root && { [ ${#missing[@]} -gt 0 ] || [ -z "$lb_version" ]; }; then
  [ ${#missing[@]} -eq 0 ] || echo "setup: missing Debian packages: ${missing[*]}" >&2
  install_cmd="apt-get install --no-install-recommends ${missing[*]}"
  if [ -z "$lb_version" ]; then
    # luabind's source must be fetched, and apt cannot name it yet.
    cmd="apt-get update"
    if has_deb_src; then
      echo "setup: luabind is built from Debian's source package, and apt has not read its deb-src lists" >&2
    else
      echo "setup: luabind is built from Debian's source package, and apt has no deb-src entry for $suite to fetch it" >&2
      entry=$(deb_src_entry)
      [ -n "$entry" ] || fail "apt's sources name no entry for $suite main whose address a deb-src entry could use; add a deb-src entry for luabind's source package by hand"
      # One shell command that writes the entry line by line and reads the new lists.
      printf_args=""
      while IFS= read -r line; do printf_args+=" '${line//\'/\'\\\'\'}'"; done <<<"$entry"
      cmd="printf '%s\\n'$printf_args > $deb_src_entry_file && $cmd"
    fi
    [ ${#missing[@]} -eq 0 ] || cmd+=" && $install_cmd"
    echo "setup: run this once as root, then set-up again:" >&2
    case $cmd in
      printf*) echo "    sudo sh -c \"${cmd//\"/\\\"}\"" >&2 ;;
      *) echo "    sudo apt-get update${missing[*]:+ && sudo $install_cmd}" >&2 ;;
    esac
  else
    echo "setup: install them, then run set-up again:" >&2
    echo "    sudo $install_cmd" >&2
  fi
  exit 1
fi

if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]} (apt's output in $apt_log)"
  apt_run update -qq
  apt_run install -y -qq --no-install-recommends "${missing[@]}"
  [ "$bench_only" -eq 1 ] || lb_version=$(luabind_version)
fi
[ "$bench_only" -eq 0 ] || exit 0

if [ -z "$lb_version" ]; then
  if ! has_deb_src; then
    entry=$(deb_src_entry)
    [ -n "$entry" ] || fail "apt's sources name no entry for $suite main whose address a deb-src entry could use; add a deb-src entry for luabind's source package by hand"
    say "adding a deb-src entry for $suite to apt's sources ($deb_src_entry_file), for luabind's source package"
    printf '%s\n' "$entry" > "$deb_src_entry_file"
  fi
  say "reading apt's source lists (output in $apt_log)"
  apt_run update -qq
  lb_version=$(apt_luabind_version)
  [ -n "$lb_version" ] || fail "apt knows no source package luabind for $suite"
fi

lb_cache=$lb_cache_root/${lb_version//:/_}
lb_prefix=$lb_cache/install
if [ ! -f "$lb_prefix/.built" ]; then
  mkdir -p "$lb_cache"
  # Two set-ups at once (two build folders, two clones) build it once.
  exec 9>"$lb_cache/.lock"
  if ! flock -n 9; then
    say "waiting for another set-up that is building luabind in $lb_cache"
    flock 9
  fi
fi
if [ ! -f "$lb_prefix/.built" ]; then
  log=$lb_cache/build.log
  : >"$log"
  # Runs one step with its output in the log; on failure shows the log's end.
  step() {
    local what=$1
    shift
    say "luabind $lb_version: $what"
    if ! "$@" >>"$log" 2>&1; then
      echo "setup: luabind: $what failed; the end of $log:" >&2
      tail -n 40 "$log" >&2
      exit 1
    fi
  }
  say "building luabind $lb_version into $lb_cache (output in $log)"
  if [ ! -f "$lb_cache/source/.fetched" ]; then
    rm -rf "$lb_cache/source"
    mkdir -p "$lb_cache/source"
    step "fetching Debian's source package" \
      sh -c 'cd "$1" && apt-get source -q "luabind=$2" && touch .fetched' sh "$lb_cache/source" "$lb_version"
  fi
  src=$(ls -d "$lb_cache"/source/luabind-*/ | head -n1)
  rm -rf "$lb_cache/wrap" "$lb_cache/build" "$lb_prefix"
  # Built as a sub-project so that its own tests and documentation stay out of the way.
  mkdir -p "$lb_cache/wrap"
  cat > "$lb_cache/wrap/CMakeLists.txt" <<WRAP
cmake_minimum_required(VERSION 3.13)
project(luabind_wrap CXX)
add_subdirectory("$src" luabind)
WRAP
  step configuring cmake -S "$lb_cache/wrap" -B "$lb_cache/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_INSTALL_PREFIX="$lb_prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DLUABIND_LUA_VERSION=51 -DLUABIND_INSTALL=ON -DLUABIND_APPEND_VERSION_SUFFIX=OFF \
    -DBUILD_SHARED_LIBS=OFF -DLUABIND_DYNAMIC_LINK=OFF -DBUILD_TESTING=OFF
  step compiling cmake --build "$lb_cache/build" -j"$(nproc)"
  step installing cmake --install "$lb_cache/build"
  # The source stays for a rebuild; the objects are not needed again.
  rm -rf "$lb_cache/wrap" "$lb_cache/build"
  touch "$lb_prefix/.built"
fi

say "configuring $build (luabind from $lb_prefix)"
if ! out=$(cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DLUABIND_ROOT="$lb_prefix" 2>&1); then
  echo "$out" >&2
  fail "configuring $build failed"
fi
