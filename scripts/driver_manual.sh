#!/bin/sh
# Pastes the driver's command table (`varnok --help-commands`) into docs/driver.md between its
# two markers. With --check, changes nothing and fails when the page is behind the table.
#   scripts/driver_manual.sh [--check] [VARNOK]     VARNOK defaults to build/varnok
set -eu
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
varnok=${1:-build/varnok}
page=$(dirname "$0")/../docs/driver.md
table=$(mktemp)
new=$(mktemp)
trap 'rm -f "$table" "$new"' EXIT
"$varnok" --help-commands > "$table"
awk -v table="$table" '
  /^<!-- commands:/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
  /^<!-- end of commands -->/ { skip = 0 }
  !skip { print }
' "$page" > "$new"
if [ "$check" = 1 ]; then
  if ! cmp -s "$page" "$new"; then
    echo "docs/driver.md is behind the command table: run scripts/driver_manual.sh" >&2
    diff "$page" "$new" >&2 || true
    exit 1
  fi
else
  cp "$new" "$page"
fi
