#!/bin/sh
# Remakes the game's sounds (assets/sounds/*.wav) from assets/src/sounds.py and prints each
# file's peak, RMS and clipped-sample count. Python 3's standard library is all it needs.
set -eu
cd "$(dirname "$0")/.."
python3 assets/src/sounds.py assets/sounds
python3 assets/src/sounds.py --report assets/sounds
