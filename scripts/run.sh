#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from the game's folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/scripts/setup.sh" "$build"
cmake --build "$build" -j"$(nproc)" --target oakgame
# The build stages the game folder beside the program (its app.ini and data/), and the
# program runs from its own folder wherever it is started.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No desktop to show the window on: give it a virtual one. Nobody listens there
  # either, and a box about a missing sound card would wait unseen: play into SDL's
  # silent output instead.
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/src/oakgame"
fi
exec "$build/src/oakgame"
