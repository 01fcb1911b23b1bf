#!/bin/sh
# The web build's figures (bench/README.md, section "Web"): the page's download size, compressed
# as a server would send it; start-up and gameplay frame rate in headless chromium on loopback
# (bench/web_page.mjs); the headless game's speed in WebAssembly under node against the native
# build on the same autoplay run and the same driver script. Needs scripts/web.sh to have built build-web/ and the native
# build in build/.
# Usage: bench/web.sh [RUNS]
set -eu
cd "$(dirname "$0")/.."
runs=${1:-5}
page=build-web/browser
[ -f $page/varnok.wasm ] && [ -x build/varnok ] || { echo "bench/web.sh: run scripts/web.sh and build build/ first" >&2; exit 2; }

echo "== download (bytes, as served / gzip -9)"
total=0 totalz=0
for f in varnok.wasm varnok.data varnok.js index.html page.js page.css sw.js manifest.webmanifest icon-192.png; do
  raw=$(stat -c %s "$page/$f")
  z=$(gzip -9c "$page/$f" | wc -c)
  total=$((total + raw)) totalz=$((totalz + z))
  printf '%-22s %9d %9d\n' "$f" "$raw" "$z"
done
printf '%-22s %9d %9d\n' total "$total" "$totalz"

echo "== the headless game, 30 levels of autoplay, best of 3"
best() {
  b=""
  for _ in 1 2 3; do
    d=$(mktemp -d)
    s=$(date +%s%N)
    "$@" autoplay --levels 30 --seed 1 --no-progress --data-dir "$d" >/dev/null
    t=$(( ($(date +%s%N) - s) / 1000000 ))
    rm -rf "$d"
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
native=$(best build/varnok)
wasm=$(best node build-web/node/varnok.js)
echo "native ${native} ms, WebAssembly under node ${wasm} ms (node's own start included)"

echo "== the same driver script (bench/web_levels.vks: menu, ten levels, 141 s of game), best of 3"
script_best() {
  b=""
  for _ in 1 2 3; do
    d=$(mktemp -d)
    s=$(date +%s%N)
    "$@" run bench/web_levels.vks --seed 1 --data-dir "$d/data" --trace "$d/trace" >/dev/null
    t=$(( ($(date +%s%N) - s) / 1000000 ))
    cp "$d/trace" "${TMPDIR:-/tmp}/varnok-bench-trace-$(basename "$1").$$"
    rm -rf "$d"
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
native=$(script_best build/varnok)
wasm=$(script_best node build-web/node/varnok.js)
idle=$(d=$(mktemp -d); printf 'frames 1\n' >"$d/s.vks"; s=$(date +%s%N); node build-web/node/varnok.js run "$d/s.vks" \
  --data-dir "$d/data" >/dev/null; echo $(( ($(date +%s%N) - s) / 1000000 )); rm -rf "$d")
same=different
cmp -s "${TMPDIR:-/tmp}/varnok-bench-trace-varnok.$$" "${TMPDIR:-/tmp}/varnok-bench-trace-node.$$" && same="the same"
rm -f "${TMPDIR:-/tmp}/varnok-bench-trace-varnok.$$" "${TMPDIR:-/tmp}/varnok-bench-trace-node.$$"
echo "native ${native} ms, WebAssembly under node ${wasm} ms, of which ${idle} ms start node and the game; traces $same"

echo "== the page in headless chromium ($runs runs)"
python3 scripts/web/serve.py "$page" --port 0 >"${TMPDIR:-/tmp}/varnok-bench-serve.$$" &
server=$!
trap 'kill $server 2>/dev/null || true; rm -f "${TMPDIR:-/tmp}/varnok-bench-serve.$$"' EXIT
url=""
for _ in $(seq 50); do
  url=$(grep -o 'http://127.0.0.1:[0-9]*/' "${TMPDIR:-/tmp}/varnok-bench-serve.$$" || true)
  [ -n "$url" ] && break
  sleep 0.1
done
if [ -n "${DISPLAY:-}" ]; then
  node bench/web_page.mjs "$url" "$runs"
else
  xvfb-run -a -s "-screen 0 1280x720x24" node bench/web_page.mjs "$url" "$runs"
fi
