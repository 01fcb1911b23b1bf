#!/bin/sh
# Builds the game and runs it: a window when a display is available, else the headless demo.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/varnok "$@"
