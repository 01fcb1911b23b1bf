#!/bin/sh
# The game in WebAssembly. Installs Debian's emscripten and what it needs, compiles the libraries
# from Debian's source packages into a cache keyed by their versions (build-web/cache/), then
# builds the headless game and its tests for node into build-web/node/.
# Usage: scripts/web.sh [--test]
#   --test  also compares every driver script's trace with the native build's (build/varnok,
#           built first when missing) and runs the unit suite under node.
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}  # JOBS=N keeps a shared machine usable
ROOT=$PWD

. scripts/packages.sh
ensure_packages emscripten node-acorn dpkg-dev tcl build-essential cmake file unicode-data python3 perl
# Debian's emscripten finds its JavaScript helpers (acorn) where Debian's node modules live,
# whichever node runs it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

WEB_APT=$ROOT/build-web/cache/apt
WEB_CACHE=$ROOT/build-web/cache
. scripts/web/sources.sh
. scripts/web/deps.sh
web_apt_setup
build_deps "$ROOT/build-web/deps"

emcmake cmake -S . -B build-web/node -DVARNOK_WEB_DEPS="$ROOT/build-web/deps" -DVARNOK_WEB_TARGET=node \
  -DVARNOK_BENCH=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >/dev/null
cmake --build build-web/node -j "$JOBS"

if [ "${1:-}" = --test ]; then
  [ -x build/varnok ] || scripts/setup.sh
  scripts/web/compare_traces.sh build/varnok build-web/node/varnok.js
  (cd build-web/node && ctest --output-on-failure -j "$JOBS" --timeout 600)
fi
