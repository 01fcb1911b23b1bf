#!/bin/sh
# Takes the pictures in docs/screenshots/ again from the built game, in a 1280x720 window
# (under Xvfb when there is no display). Look at every one before committing them.
#   scripts/screenshots.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
run() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x720x24" "$@"; fi
}
run "$BUILD/varnok" play --size 1280x720 --seed 2 --data-dir "$data/menus" --script docs/screenshots/menus.vks >/dev/null
run "$BUILD/varnok" play --size 1280x720 --seed 2 --data-dir "$data/play" --start-scene GamePlay \
  --script docs/screenshots/gameplay.vks >/dev/null
# The fire fight: the window test's own script, its pictures written here instead.
sed 's#{out}#docs/screenshots#' tests/window_scripts/combat_effects.vks >"$data/effects.vks"
run "$BUILD/varnok" play --size 1280x720 --seed 4 --data-dir "$data/effects" --start-scene GamePlay \
  --script "$data/effects.vks" >/dev/null
ls -l docs/screenshots/*.png
