#!/usr/bin/env bash
# Installs every Debian package the project needs, builds luabind against Lua 5.1
# into the build tree and configures the build. Quick when everything is present.
# Usage: scripts/setup.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}

packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  liblua5.1-0-dev
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-thread-dev libboost-date-time-dev
  libtinyxml-dev zlib1g-dev libminizip-dev
  libogg-dev libtheora-dev libvorbis-dev
  libutfcpp-dev
  libsdl2-dev libsdl2-image-dev libjpeg-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libsndfile1-dev libopenmpt-dev
  libgtest-dev libgmock-dev libbenchmark-dev python3
  # the built-in font's picture is drawn from DejaVu Sans by scripts/make_system_font.py
  fonts-dejavu-core python3-pil
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# luabind: Debian's binary package is built for Lua 5.2, so build the source package
# against Lua 5.1. Nothing of it lives in the repository.
deps=$build/deps
lb_prefix=$deps/luabind-install
if [ ! -f "$lb_prefix/.built" ]; then
  mkdir -p "$deps"
  if ! ls "$deps"/luabind-*/CMakeLists.txt >/dev/null 2>&1; then
    if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
      cat > /etc/apt/sources.list.d/project-deb-src.sources <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    fi
    apt-get update -qq
    (cd "$deps" && apt-get source -qq luabind)
  fi
  src=$(ls -d "$deps"/luabind-*/ | head -n1)
  # Built as a sub-project so that its own tests and documentation stay out of the way.
  mkdir -p "$deps/luabind-wrap"
  cat > "$deps/luabind-wrap/CMakeLists.txt" <<WRAP
cmake_minimum_required(VERSION 3.13)
project(luabind_wrap CXX)
add_subdirectory("$src" luabind)
WRAP
  cmake -S "$deps/luabind-wrap" -B "$deps/luabind-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_INSTALL_PREFIX="$lb_prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DLUABIND_LUA_VERSION=51 -DLUABIND_INSTALL=ON -DLUABIND_APPEND_VERSION_SUFFIX=OFF \
    -DBUILD_SHARED_LIBS=OFF -DLUABIND_DYNAMIC_LINK=OFF -DBUILD_TESTING=OFF
  cmake --build "$deps/luabind-build" -j"$(nproc)"
  cmake --install "$deps/luabind-build"
  touch "$lb_prefix/.built"
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DLUABIND_ROOT="$lb_prefix"
