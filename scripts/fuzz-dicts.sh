#!/bin/sh
# Writes the libFuzzer dictionaries fuzz/NAME.dict from the tree, so that they name every driver
# command word (from the built program's `help`), every component class and field name, and
# numbers at the edges of every range the parsers check. Run after adding a command or a field;
# scripts/ci-extra.sh checks that the committed dictionaries are current.
# Usage: scripts/fuzz-dicts.sh [BUILD_DIR]   (default build/)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

numbers() {
  for n in 0 -0 1 -1 0.5 1e-300 1e300 1e39 -1e39 1e999 nan inf -inf 2147483647 2147483648 -2147483648 \
    -2147483649 4294967295 4294967296 9223372036854775807 9223372036854775808 -9223372036854775809 \
    99999999999999999999 16777216 368640; do
    printf '"%s"\n' "$n"
  done
}

classes_and_fields() {
  grep -rhoE 'VK_REGISTER_COMPONENT\(([A-Za-z_0-9]+)\)' src | sed -E 's/.*\(([^)]*)\)/\1/'
  grep -rhoE 'VK_REGISTER_COMPONENT_AS\([^,]+, *"[^"]+"\)' src | sed -E 's/.*"([^"]+)"\)/\1/'
  grep -rhoE '\.(field|privateField|staticField|eventMethod|method)\("[^"]+"' src | sed -E 's/.*\("//; s/"$//'
}

# A dictionary entry is a quoted string with " and \ escaped; sorted, no repeats.
entries() { sed 's/\\/\\\\/g; s/"/\\"/g; s/.*/"&"/' | LC_ALL=C sort -u; }

printf 'help\n' >"$tmp/help.vks"
"$BUILD/varnok" run --data-dir "$tmp/data" --trace "$tmp/trace" "$tmp/help.vks" >"$tmp/help.txt"
{
  echo "# Driver script words: command words, classes, fields, and numbers at their edges."
  # The first word of each usage, and the second of a command with kinds (expect pref, fault ads).
  awk '{ print $1; n[$1]++; second[NR] = $2; first[NR] = $1 }
       END { for (i = 1; i <= NR; ++i) if (n[first[i]] > 1 && second[i] ~ /^[a-z][a-z-]*$/) print second[i] }' \
    "$tmp/help.txt" | entries
  classes_and_fields | entries
  numbers | LC_ALL=C sort -u
  printf '"%s"\n' '\"' '#' '~' '/' '.' '[0]' '(.*)*' 'none' 'absent' 'true' 'false' 'on' 'off'
} >fuzz/script.dict
{
  echo "# Scene file words: JSON structure, component classes and their fields, numbers at their edges."
  printf '"%s"\n' '{' '}' '[' ']' ':' ',' 'null' 'true' 'false' '\"name\"' '\"objects\"' '\"components\"' \
    '\"children\"' '\"type\"' '\"object\"' '\"component\"' '\"method\"' '\"arg\"' '\"active\"' '\"tag\"' \
    '\"layer\"' '\"position\"' '\"rotation\"' '\"scale\"'
  classes_and_fields | sed 's/.*/"&"/' | entries
  numbers | LC_ALL=C sort -u
} >fuzz/scene.dict
{
  echo "# Store file words: the SQLite header, the tables' shapes, the part marker, the record of"
  echo "# acknowledged writes, and values at their edges."
  printf '"%s"\n' 'SQLite format 3' 'prefs' 'key' 'value' 'seq' 'crc' 'prefs_meta' 'name' 'install' 'coin_collect' \
    'LevelPlayed' 'LevelPosition' 'CREATE TABLE' 'INTEGER' 'TEXT' 'PRIMARY KEY' 'NOT NULL' 'DEFAULT 0' 'vkack1'
  printf '"\\x%s"\n' 00 01 7f 80 ff
  printf '"%s"\n' '\xff\x00\xff' '\x37\x7f\x06\x82' '\x37\x7f\x06\x83' '\x00\x2d\xe2\x18' '\x00\x00\x10\x00'
  numbers | LC_ALL=C sort -u
} >fuzz/store.dict
echo "wrote fuzz/script.dict fuzz/scene.dict fuzz/store.dict"
