#!/bin/sh
# The hardening half of CI, after the README's test command has passed:
#   1. the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer,
#   2. the threaded tests (names containing "Thread") under ThreadSanitizer,
#   3. each libFuzzer target for a while (FUZZ_SECONDS, default 60) from the shipped seed corpus,
#      with its dictionary (fuzz/NAME.dict, written by scripts/fuzz-dicts.sh),
#   4. the ARM64 build and suite under qemu-user,
#   5. the WebAssembly build: every driver script under node against the native trace, the unit
#      suite under node, and the page's test in Debian's chromium.
# The store's long campaigns run on request: VARNOK_CRASH_CAMPAIGN=20000 VARNOK_POWER_CUT_CAMPAIGN=500
# build/varnok_tests --gtest_filter='PrefStoreCrash.*' (200 and 3 rounds run in the ordinary suite).
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc)

. scripts/packages.sh
ensure_packages clang libclang-rt-14-dev

echo "== AddressSanitizer + UndefinedBehaviorSanitizer (window tests included, under Xvfb)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_BENCH=OFF -DVARNOK_WERROR=ON \
  -DVARNOK_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$JOBS"
# The system's D-Bus library (reached through SDL) keeps allocations until exit; they are not ours.
# intercept_tls_get_addr=0: the leak checker's record of dynamic TLS blocks misreads this glibc's
# for some libraries the GL driver loads, and then its stop-the-world thread faults scanning a bogus
# range ("Tracer caught signal 11", about one window run in twenty). Our code's TLS is static TLS
# in the executable, which is still scanned.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions="$PWD/../scripts/lsan.supp" \
  xvfb-run -a -s "-screen 0 1280x720x24" ctest --output-on-failure -j "$JOBS")

echo "== ThreadSanitizer (threaded tests)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_BENCH=OFF -DVARNOK_WERROR=ON \
  -DVARNOK_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$JOBS" --target varnok_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -R Thread)

echo "== libFuzzer"
# The dictionaries must name today's commands and fields.
scripts/fuzz-dicts.sh build-asan >/dev/null
if ! git diff --quiet -- fuzz/script.dict fuzz/scene.dict fuzz/store.dict; then
  echo "the fuzz dictionaries are out of date: run scripts/fuzz-dicts.sh and commit them" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_FUZZ=ON \
  -DVARNOK_SANITIZE=address,undefined -DVARNOK_TESTS=OFF -DVARNOK_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$JOBS"
SECONDS_EACH=${FUZZ_SECONDS:-60}
for f in build-fuzz/fuzz_*; do
  name=$(basename "$f" | sed 's/^fuzz_//')
  work=build-fuzz/corpus-$name
  mkdir -p "$work"
  seeds="fuzz/corpus/$name"
  case $name in
    scene) seeds="$seeds assets/scenes tests/scenes" ;;
    script) seeds="$seeds tests/scripts assets/scripts" ;;
  esac
  # The shipped files are copied in as seeds: the fuzzer writes only into its own work folder.
  for d in $seeds; do cp -r "$d"/. "$work"/ 2>/dev/null || true; done
  echo "-- fuzz $name for ${SECONDS_EACH}s"
  dict=""
  [ -f "fuzz/$name.dict" ] && dict="-dict=fuzz/$name.dict"
  "$f" "$work" $dict -max_total_time="$SECONDS_EACH" -max_len=65536 -print_final_stats=1 2>&1 \
    | grep -a -E "^(stat::number_of_executed_units|stat::peak_rss_mb|Done)|ERROR|SUMMARY" || true
  # A crash leaves crash-* files behind: fail the run and keep them for the log.
  if ls crash-* leak-* timeout-* >/dev/null 2>&1; then
    echo "fuzzing $name found a failing input:" >&2
    ls -l crash-* leak-* timeout-* >&2
    exit 1
  fi
done

echo "== ARM64 (cross-built, suite under qemu-user)"
scripts/arm64.sh

echo "== WebAssembly (node and the page in chromium)"
# The libraries compiled from Debian's sources are kept between runs on one machine (about ten
# minutes to build, a few seconds to reuse); a new source version or recipe rebuilds its entry.
VARNOK_WEB_CACHE=${VARNOK_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnok/web} scripts/web.sh --test
