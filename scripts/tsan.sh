#!/bin/sh
# Builds the tests with ThreadSanitizer into build-tsan/ and runs the tests of the code that
# crosses threads (the ad network's hand-off to the main thread).
set -eu
cd "$(dirname "$0")/.."
VARNOK_BUILD_DIR=build-tsan scripts/setup.sh -DVARNOK_WERROR=ON -DVARNOK_SANITIZE=thread -DVARNOK_BENCH=OFF
build-tsan/varnok_tests --gtest_filter='AdHandoff.*:AdNetwork*:AdsManager*'
