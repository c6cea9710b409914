#!/usr/bin/env bash
# Screenshots of the sample game: the menu, the profile screen empty, with its name field
# full and with the longest name a player may take, the level before and after a find, the
# locked chest's message, the level's way out (its Menu button), the menu telling the
# progress, the level resumed, the credits, the menu telling that the study is completed,
# the question Quit asks and the profile screen telling that the players' list was found
# damaged, as PNG files in one folder (default build/screenshots/).
# It runs the end-to-end play-through (tests/playthrough) on a virtual X display, which
# saves the presented frame at those points when OAK_PLAYTHROUGH_SHOTS names a folder.
# Usage: scripts/screenshots.sh [folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
out=${1:-$build/screenshots}

if ! command -v xvfb-run >/dev/null; then
  echo "screenshots: xvfb-run is missing (Debian package xvfb)" >&2
  exit 1
fi
bash "$here/scripts/setup.sh" "$build" >/dev/null
cmake --build "$build" -j"${JOBS:-3}" --target test_playthrough oakgame
mkdir -p "$out"
out=$(cd "$out" && pwd)
shots="profiles profiles_name_full profiles_long_name menu level_before chest_locked level_after_find level_way_out
  menu_progress level_resumed credits menu_completed quit_question profiles_list_damaged"
for shot in $shots; do rm -f "$out/$shot.png"; done

# The window goes to the virtual display through SDL's X11 driver; nobody listens, so
# the sound goes to SDL's silent driver.
OAK_PLAYTHROUGH_SHOTS="$out" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/test_playthrough" >"$out/playthrough.log" 2>&1 || {
  # The shots taken still show what the game drew; the failures say what went wrong.
  echo "screenshots: the play-through reported failures (all of it in $out/playthrough.log):" >&2
  grep -A3 "Failure" "$out/playthrough.log" | head -n 40 >&2
}
missing=0
for shot in $shots; do
  if [ -f "$out/$shot.png" ]; then echo "$out/$shot.png"; else echo "screenshots: no $shot.png" >&2; missing=1; fi
done
exit $missing
