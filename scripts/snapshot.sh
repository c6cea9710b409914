#!/usr/bin/env bash
# Saves a picture of the game that scripts/run.sh runs on its virtual display (when
# there is no desktop), as a PNG file, and prints its path.
# Usage: scripts/snapshot.sh [picture.png]   (default build/snapshot-DATE-TIME.png)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
note=$build/virtual-display
out=${1:-$build/snapshot-$(date +%Y%m%d-%H%M%S).png}

if [ ! -r "$note" ]; then
  echo "snapshot: no game runs on a virtual display ($note is missing): start it with bash scripts/run.sh" >&2
  exit 1
fi
display=$(sed -n 's/^DISPLAY=//p' "$note")
auth=$(sed -n 's/^XAUTHORITY=//p' "$note")
# The picture is taken with Pillow's X grabber, which set-up installs with the asset tools.
if ! DISPLAY=$display XAUTHORITY=$auth /usr/bin/python3 - "$display" "$out" <<'PY'
import sys
from PIL import ImageGrab
ImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])
PY
then
  echo "snapshot: could not take a picture of the display $display" >&2
  exit 1
fi
echo "$out"
