#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from the game's folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh" "$build"
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target oakgame
# The build stages the game folder beside the program (its app.ini and data/), and the
# program runs from its own folder wherever it is started.
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/src/oakgame"
fi

# No desktop to show the window on: give it a virtual one. Nobody listens there
# either, and a box about a missing sound card would wait unseen: play into SDL's
# silent output instead.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
. "$here/scripts/virtual_display.sh"
start_virtual_display "$build/xvfb.log" "$build/virtual-display"
echo "run: no desktop, so the game runs on the virtual display $DISPLAY, where nothing shows it;" \
  "bash scripts/snapshot.sh saves a picture of it while it runs; Ctrl+C ends the game"
run_on_virtual_display "$build/src/oakgame"
