#!/bin/sh
# Builds everything (warnings as errors) and runs the whole test suite.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh -DVARNOK_WERROR=ON
cd build
# The window's drawing tests need a display: without one, give them a virtual one (Mesa draws
# in software), so CI checks real frames too.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" ctest --output-on-failure -j "$(nproc)"
fi
exec ctest --output-on-failure -j "$(nproc)"
