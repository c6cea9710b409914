#!/usr/bin/env bash
# The longest wait between two frames of the study level while the texture preloader
# loads, beside the same level before the loads begin (oak_bench game with
# OAK_BENCH_PRELOAD_GAPS; see bench/game_bench.cpp). Three cases:
#   quiet:  23 pictures of 1024x768, nothing else running
#   loaded: one picture of 8192x8192, and one of 1024x768, each with twice as many
#           spinning processes as processors
# Each prints "preload-gaps <longest ms> <median ms> <frames> <pictures> <seconds>
# (<n> over twice the median) baseline <longest ms> <median ms> <frames> (<n> over twice
# the median)". Pictures are made once, with Pillow, into
# the build folder. Usage: bench/preload_gaps.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
pictures=$build/preload-pictures
cmake --build "$build" --target oak_bench >/dev/null
if [ ! -f "$pictures/big/big.png" ]; then
  mkdir -p "$pictures/big" "$pictures/one" "$pictures/group"
  /usr/bin/python3 - "$pictures" <<'PY'
import math, random, sys
from PIL import Image, ImageDraw
out = sys.argv[1]
random.seed(1)
# Mostly flat, so that the file stays small: the size a folder walk lets through.
big = Image.new("RGBA", (8192, 8192), (40, 60, 90, 255))
draw = ImageDraw.Draw(big)
for _ in range(200):
    x, y, r = random.randrange(8192), random.randrange(8192), random.randrange(50, 600)
    draw.ellipse([x - r, y - r, x + r, y + r], fill=(random.randrange(256), random.randrange(256), random.randrange(256), 255))
big.save(out + "/big/big.png")
def painted(seed):
    random.seed(seed)
    im = Image.new("RGB", (1024, 768))
    px = im.load()
    for y in range(768):
        for x in range(1024):
            v = math.sin((x + seed * 31) * 0.013) * math.cos(y * 0.011) * 60
            g = random.randrange(-4, 4)
            px[x, y] = (max(0, min(255, int(120 + v + x / 16 + g))), max(0, min(255, int(90 + v / 2 + y / 10 + g))),
                        max(0, min(255, int(60 + (x + y) / 12 - v / 3 + g))))
    return im
painted(0).save(out + "/one/one.png")
for i in range(23):
    painted(i).save(out + "/group/p%02d.png" % i)
PY
fi
busy=$((2 * $(nproc)))
run() {
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy OAK_BENCH_PRELOAD_GAPS="$1" OAK_BENCH_PRELOAD_BUSY="$2" \
    "$build/bench/oak_bench" game 2>&1 | grep -E '^preload-gaps|bench:' || true
}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "quiet, 23 pictures of 1024x768:"; run "$pictures/group" 0
echo "$busy spinning, one 8192x8192 picture:"; run "$pictures/big" "$busy"
echo "$busy spinning, one 1024x768 picture:"; run "$pictures/one" "$busy"
