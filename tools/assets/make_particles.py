#!/usr/bin/python3
"""Writes the particle descriptions of the study level into data/Particles/.

Each file is the engine's 128-byte particle description, little-endian:

  offset  type          meaning
       0  4 bytes       unused in the file (the sprite, in memory)
       4  int32         particles per second
       8  float         system lifetime in seconds, -1 = endless
      12  float x2      particle life min, max (seconds)
      20  float         direction (radians; 0 = up, the spread is centred on it)
      24  float         spread (radians)
      28  bool + pad 3  relative: the direction follows the emitter's movement
      32  float x2      speed min, max (pixels per second)
      40  float x2      gravity min, max (pixels per second squared, added to y)
      48  float x2      radial acceleration min, max
      56  float x2      tangential acceleration min, max
      64  float x3      size at start, at end, variation 0..1 (sprite scale)
      76  float x3      spin at start, at end, variation 0..1 (radians per second)
      88  float x4      colour at start r, g, b, a (0..1; r < 0 keeps the sprite's colour)
     104  float x4      colour at end r, g, b, a
     120  float         colour variation 0..1
     124  float         alpha variation 0..1

The sprites that draw them are named in data/Resource/study.res.

Run from the repository's root:  python3 tools/assets/make_particles.py
"""

import math
import os
import struct
import sys

SIZE = 128
TAU = 2.0 * math.pi


def describe(emission, lifetime, life, direction, spread, speed, gravity=(0.0, 0.0),
             radial=(0.0, 0.0), tangential=(0.0, 0.0), size=(1.0, 1.0, 0.0),
             spin=(0.0, 0.0, 0.0), start=(1.0, 1.0, 1.0, 1.0), end=(1.0, 1.0, 1.0, 0.0),
             colour_variation=0.0, alpha_variation=0.0, relative=False):
    data = struct.pack(
        "<4xif2f2f?3x2f2f2f2f3f3f4f4f2f",
        int(emission), float(lifetime), float(life[0]), float(life[1]),
        float(direction), float(spread), bool(relative),
        float(speed[0]), float(speed[1]), float(gravity[0]), float(gravity[1]),
        float(radial[0]), float(radial[1]), float(tangential[0]), float(tangential[1]),
        *map(float, size), *map(float, spin), *map(float, start), *map(float, end),
        float(colour_variation), float(alpha_variation))
    assert len(data) == SIZE, len(data)
    return data


SYSTEMS = {
    # Motes drifting in the dusk light from the window: slow, warm, long-lived, faint.
    "dust.psi": describe(
        emission=10, lifetime=-1, life=(6.0, 11.0), direction=0.0, spread=TAU,
        speed=(2.0, 9.0), gravity=(-1.5, 2.5), tangential=(-1.5, 1.5),
        size=(0.2, 0.34, 0.6), spin=(0.0, 0.0, 0.0),
        start=(1.0, 0.88, 0.62, 0.6), end=(1.0, 0.80, 0.55, 0.0),
        colour_variation=0.3, alpha_variation=0.5),
    # A short bright burst for a find: sparks thrown out, falling and cooling.
    "sparks.psi": describe(
        emission=420, lifetime=0.12, life=(0.35, 0.85), direction=0.0, spread=TAU,
        speed=(70.0, 230.0), gravity=(90.0, 170.0), radial=(-70.0, -20.0),
        size=(0.75, 0.15, 0.4), spin=(0.0, 4.0, 1.0),
        start=(1.0, 0.92, 0.55, 1.0), end=(1.0, 0.45, 0.10, 0.0),
        colour_variation=0.35, alpha_variation=0.2),
    # Stars that twinkle out of a find, slower than the sparks.
    "stars.psi": describe(
        emission=70, lifetime=0.15, life=(0.6, 1.1), direction=0.0, spread=TAU,
        speed=(25.0, 95.0), gravity=(-15.0, 25.0), radial=(-25.0, -5.0),
        size=(0.85, 0.2, 0.3), spin=(1.5, 4.0, 1.0),
        start=(1.0, 1.0, 0.85, 1.0), end=(1.0, 0.85, 0.35, 0.0),
        colour_variation=0.2, alpha_variation=0.2),
    # Thin smoke rising from the candle flame; keeps the sprite's own grey.
    "smoke.psi": describe(
        emission=5, lifetime=-1, life=(2.4, 3.6), direction=0.0, spread=0.3,
        speed=(14.0, 24.0), gravity=(-4.0, -1.5), tangential=(-4.0, 4.0),
        size=(0.22, 1.15, 0.25), spin=(-0.6, 0.6, 1.0),
        start=(-1.0, 0.0, 0.0, 0.26), end=(-1.0, 0.0, 0.0, 0.0),
        alpha_variation=0.3),
    # A brief glint over something still to be found, when the player has been stuck a while.
    "glint.psi": describe(
        emission=26, lifetime=0.45, life=(0.5, 0.9), direction=0.0, spread=TAU,
        speed=(4.0, 22.0), size=(0.95, 0.1, 0.3), spin=(2.0, 3.5, 1.0),
        start=(1.0, 1.0, 0.92, 0.95), end=(1.0, 0.95, 0.6, 0.0),
        colour_variation=0.1, alpha_variation=0.2),
}


def main(argv):
    root = argv[1] if len(argv) > 1 else os.getcwd()
    out_dir = os.path.join(root, "data", "Particles")
    os.makedirs(out_dir, exist_ok=True)
    for name, data in sorted(SYSTEMS.items()):
        path = os.path.join(out_dir, name)
        with open(path, "wb") as f:
            f.write(data)
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
