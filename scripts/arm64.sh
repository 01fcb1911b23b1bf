#!/bin/sh
# The native game and its whole test suite for 64-bit ARM: built with Debian's cross compiler
# against the arm64 -dev packages (multiarch, beside the machine's own), run under qemu-user.
# Usage: scripts/arm64.sh [extra cmake arguments...]   (build directory: build-arm64/)
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc)

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  if [ "$(id -u)" != 0 ]; then
    echo "The arm64 packages need the arm64 architecture: sudo dpkg --add-architecture arm64" >&2
    exit 1
  fi
  dpkg --add-architecture arm64
fi

# The same libraries as scripts/setup.sh, for arm64; the header-only ones serve every architecture.
. scripts/packages.sh
ensure_packages g++-aarch64-linux-gnu qemu-user-static cmake pkg-config nlohmann-json3-dev libcli11-dev \
  fonts-dejavu-core file fontconfig xvfb xauth \
  libc6-dev:arm64 libstdc++-12-dev:arm64 libsqlite3-dev:arm64 zlib1g-dev:arm64 libbullet-dev:arm64 libgtest-dev:arm64 \
  libgmock-dev:arm64 libsdl2-dev:arm64 libgl-dev:arm64 libfreetype-dev:arm64 libopenal-dev:arm64 \
  libstb-dev:arm64 libtinygltf-dev:arm64 libre2-dev:arm64 libgl1-mesa-dri:arm64

cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNOK_WERROR=ON -DVARNOK_BENCH=OFF "$@" >/dev/null
cmake --build build-arm64 -j "$JOBS"
file build-arm64/varnok | grep -q "ARM aarch64" || { echo "build-arm64/varnok is not an arm64 program" >&2; exit 1; }

cd build-arm64
# The emulated window tests draw through an arm64 Mesa into a virtual display, as natively.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" ctest --output-on-failure -j "$JOBS" --timeout 900
fi
exec ctest --output-on-failure -j "$JOBS" --timeout 900
