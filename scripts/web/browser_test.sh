#!/bin/sh
# The page's test in Debian's chromium (tests/web/browser_test.mjs, puppeteer-core from the npm
# registry at the version package-lock.json fixes). Installs chromium and npm when missing and
# the test's modules when the lock file changed.
# Usage: scripts/web/browser_test.sh PAGE_DIR [SHOTS_DIR]
set -eu
cd "$(dirname "$0")/../.."
page=$(realpath "$1")
shots=${2:+$(realpath -m "$2")}
. scripts/packages.sh
ensure_packages chromium xvfb xauth
command -v npm >/dev/null || ensure_packages npm
cd tests/web
if ! cmp -s package-lock.json node_modules/.installed-lock.json 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.installed-lock.json
fi
# A display lets chromium draw WebGL with Mesa's llvmpipe (see browser_test.mjs).
if [ -n "${DISPLAY:-}" ]; then
  exec node browser_test.mjs "$page" ${shots:+"$shots"}
fi
exec xvfb-run -a -s "-screen 0 1280x720x24" node browser_test.mjs "$page" ${shots:+"$shots"}
