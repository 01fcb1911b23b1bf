#!/bin/sh
# Builds everything (warnings as errors) and runs the whole test suite.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh -DVARNOK_WERROR=ON
cd build && ctest --output-on-failure -j "$(nproc)"
