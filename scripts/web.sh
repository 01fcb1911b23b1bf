#!/bin/sh
# The game in WebAssembly. Installs Debian's emscripten and what it needs, compiles the libraries
# from Debian's source packages into a cache keyed by their versions (build-web/cache/, or
# VARNOK_WEB_CACHE: CI keeps it under the user's cache folder, so a fresh clone builds none again), then
# builds the headless game and its tests for node (build-web/node/) and the page for browsers
# (build-web/browser/: index.html, varnok.js, varnok.wasm, varnok.data, the service worker).
# Usage: scripts/web.sh [--test] [--serve [--lan] [--port N]]
#   --test   also compares every driver script's trace with the native build's (build/varnok,
#            built first when missing), runs the unit suite under node and the page's test in
#            Debian's chromium (tests/web).
#   --serve  serves the page on http://127.0.0.1:8080/ (--port N for another port) until stopped;
#            --lan listens on every interface, for a phone on the same network.
# JOBS=N sets the build's parallel jobs (default: every core).
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
ROOT=$PWD

mode=build lan="" port=8080
while [ $# -gt 0 ]; do
  case $1 in
    --test) mode=test ;;
    --serve) mode=serve ;;
    --lan) lan=--lan ;;
    --port)
      [ $# -ge 2 ] || { echo "web.sh: --port needs a number" >&2; exit 2; }
      port=$2
      shift
      ;;
    *)
      echo "usage: scripts/web.sh [--test] [--serve [--lan] [--port N]]" >&2
      exit 2
      ;;
  esac
  shift
done

. scripts/packages.sh
ensure_packages emscripten node-acorn dpkg-dev tcl build-essential cmake file unicode-data python3 perl \
  fonts-dejavu-core fonts-bebas-neue
# Debian's emscripten finds its JavaScript helpers (acorn) where Debian's node modules live,
# whichever node runs it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

WEB_CACHE=${VARNOK_WEB_CACHE:-$ROOT/build-web/cache}
WEB_APT=$WEB_CACHE/apt
mkdir -p "$WEB_CACHE"
# Two builds sharing one cache (two clones, two CI runs) take turns on it.
exec 9>"$WEB_CACHE/.lock"
flock 9
. scripts/web/sources.sh
. scripts/web/deps.sh
web_apt_setup
build_deps "$ROOT/build-web/deps"
exec 9>&-

web_build() {  # TARGET [CMAKE OPTIONS]: TARGET is node or browser
  target=$1
  shift
  emcmake cmake -S . -B "build-web/$target" -DVARNOK_WEB_DEPS="$ROOT/build-web/deps" -DVARNOK_WEB_TARGET="$target" \
    -DVARNOK_BENCH=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" "$@" >/dev/null
  cmake --build "build-web/$target" -j "$JOBS"
}
[ $mode = serve ] || web_build node
web_build browser -DVARNOK_TESTS=OFF

case $mode in
  test)
    [ -x build/varnok ] || scripts/setup.sh
    scripts/web/compare_traces.sh build/varnok build-web/node/varnok.js
    (cd build-web/node && ctest --output-on-failure -j "$JOBS" --timeout 600)
    scripts/web/browser_test.sh build-web/browser
    ;;
  serve)
    exec python3 scripts/web/serve.py build-web/browser --port "$port" $lan
    ;;
esac
