#!/bin/sh
# Formats every C++ file of the tree with the committed .clang-format.
#   scripts/format.sh          rewrite the files in place
#   scripts/format.sh --check  change nothing; list the files that differ and exit 1 if any do
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages clang-format
files=$(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  bad=0
  for f in $files; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
      echo "not formatted: $f (run scripts/format.sh)"
      bad=1
    fi
  done
  exit $bad
fi
# shellcheck disable=SC2086
clang-format --style=file -i $files
