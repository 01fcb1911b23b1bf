#!/bin/sh
# Installs the Debian packages the build needs, then configures and builds into build/.
# Usage: scripts/setup.sh [extra cmake arguments...]
set -eu
cd "$(dirname "$0")/.."

PACKAGES="build-essential cmake pkg-config libsqlite3-dev sqlite3 zlib1g-dev nlohmann-json3-dev libbullet-dev \
libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libsdl2-dev libgl-dev fonts-dejavu-core \
libfreetype-dev libopenal-dev libtinygltf-dev libstb-dev fontconfig fonts-bebas-neue libgl1-mesa-dri xvfb xauth python3-pytest libre2-dev"

. scripts/packages.sh
ensure_packages $PACKAGES

BUILD=${VARNOK_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=${VARNOK_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
