#!/bin/sh
# Makes every model, texture and UI image again from the scripts in assets/src, headless.
# The outputs are committed, so building or testing the game never needs Blender; run this
# after changing a script and commit what it writes.
#   scripts/assets.sh                 all families
#   scripts/assets.sh guns soldier    only these (guns, soldier, level_props, icons)
#   PREVIEW=/tmp/previews scripts/assets.sh   also renders a PNG of each model there
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages blender python3-numpy fonts-bebas-neue xvfb xauth

families="${*:-guns soldier level_props icons}"
for f in $families; do
  [ -f "assets/src/$f.py" ] || { echo "assets.sh: no script assets/src/$f.py" >&2; exit 2; }
  extra=""
  [ -n "${PREVIEW:-}" ] && extra="--preview $PREVIEW"
  echo "== $f"
  # Blender exits 0 even when a script raises, so the log is checked for a traceback.
  log=$(mktemp)
  # shellcheck disable=SC2086
  xvfb-run -a -s "-screen 0 1280x720x24" blender --background --factory-startup \
    --python-exit-code 1 --python "assets/src/$f.py" -- $extra >"$log" 2>&1 || {
    cat "$log" >&2; rm -f "$log"; echo "assets.sh: $f failed" >&2; exit 1; }
  grep -E "^(wrote|Saved)|triangles" "$log" || true
  rm -f "$log"
done
python3 tests/assets/check_models.py
