#!/bin/sh
# Every driver script of tests/scripts through the native game and the WebAssembly one under node,
# with the same options and seed: the exit statuses, the traces and the standard output must be
# the same byte for byte. Prints each script's two run times; the sums are the speed figure.
# Usage: scripts/web/compare_traces.sh NATIVE_VARNOK NODE_VARNOK_JS
set -eu
cd "$(dirname "$0")/../.."
native=$1 web=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 count=0
: >"$work/times"
for script in tests/scripts/*.vks; do
  stem=$(basename "$script" .vks)
  opts=$(sed -n '1s/^#!//p' "$script" | sed "s|{tests}|$PWD/tests|g")
  case " $opts " in *" --seed "*) ;; *) opts="$opts --seed 7" ;; esac
  for side in native web; do
    mkdir -p "$work/$side/$stem"
    if [ $side = native ]; then run="$native"; else run="node $web"; fi
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    set +e
    # The same data directory on both sides (emptied between them): trace lines may name it.
    rm -rf "$work/data" && mkdir -p "$work/data"
    $run run "$script" --data-dir "$work/data/$stem" --trace "$work/$side/$stem/trace" $opts \
      >"$work/$side/$stem/out" 2>"$work/$side/$stem/err"
    echo $? >"$work/$side/$stem/rc"
    set -e
    echo "$stem $side $(( ($(date +%s%N) - start) / 1000000 ))" >>"$work/times"
  done
  count=$((count + 1))
  for f in rc trace out; do
    if ! cmp -s "$work/native/$stem/$f" "$work/web/$stem/$f"; then
      echo "DIFFERS: $stem ($f)" >&2
      diff "$work/native/$stem/$f" "$work/web/$stem/$f" | head -n 10 >&2 || true
      failed=$((failed + 1))
    fi
  done
done
awk '{ t[$2] += $3 } END { printf "native %d ms, node %d ms, node/native %.1f\n", t["native"], t["web"], t["web"] / t["native"] }' "$work/times"
if [ "$failed" -ne 0 ]; then
  echo "$failed differences over $count scripts" >&2
  exit 1
fi
echo "all $count driver scripts: the same traces natively and under node"
