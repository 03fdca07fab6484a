#!/usr/bin/env python3
"""Writes a large rolling terrain as a VRML 2.0 level, for builds and searches at scale.

The ground is a height field over a square: gentle valleys, hills and ridges from four octaves of
smooth value noise (wavelengths 400, 120, 40 and 12 m), steep enough in places that a character
cannot walk up every slope. The same seed always writes the same file, byte for byte, so figures
taken on it can be compared across trees and machines.

    scripts/terrain.py OUT.wrl                       1 km x 1 km, 600 x 600 cells, 720 000 triangles
    scripts/terrain.py OUT.wrl --size 200 --cells 120 --seed 7

Options:
    --size M     edge of the square in metres (1000); the square spans 0..M on x and z
    --cells N    cells along an edge (600); each cell is two triangles
    --seed N     seed of the noise (1)

Exit status: 0 on success, 2 on a bad option or an unwritable file.
"""

import math
import random
import sys

# (wavelength in metres, amplitude in metres) of each octave.
OCTAVES = ((400.0, 30.0), (120.0, 10.0), (40.0, 3.0), (12.0, 0.8))


class ValueNoise:
    """Smooth noise from random values on an integer lattice, blended with a quintic fade."""

    def __init__(self, rng, period=256):
        self.period = period
        self.values = [rng.uniform(-1.0, 1.0) for _ in range(period * period)]

    def _at(self, i, j):
        p = self.period
        return self.values[(i % p) * p + (j % p)]

    def __call__(self, x, z):
        i = math.floor(x)
        j = math.floor(z)
        fx = x - i
        fz = z - j
        ux = fx * fx * fx * (fx * (fx * 6.0 - 15.0) + 10.0)
        uz = fz * fz * fz * (fz * (fz * 6.0 - 15.0) + 10.0)
        a = self._at(i, j)
        b = self._at(i + 1, j)
        c = self._at(i, j + 1)
        d = self._at(i + 1, j + 1)
        return (a + (b - a) * ux) + ((c + (d - c) * ux) - (a + (b - a) * ux)) * uz


def heights(size, cells, seed):
    rng = random.Random(seed)
    layers = [(ValueNoise(rng), wavelength, amplitude) for wavelength, amplitude in OCTAVES]
    step = size / cells
    rows = []
    for row in range(cells + 1):
        z = row * step
        line = []
        for col in range(cells + 1):
            x = col * step
            line.append(sum(amplitude * noise(x / wavelength, z / wavelength)
                            for noise, wavelength, amplitude in layers))
        rows.append(line)
    return rows


def write(out, size, cells, seed):
    step = size / cells
    field = heights(size, cells, seed)
    out.write("#VRML V2.0 utf8\n")
    out.write("# rolling terrain: %g m square, %d cells a side, seed %d (scripts/terrain.py)\n"
              % (size, cells, seed))
    out.write("Shape { geometry IndexedFaceSet {\n  coord Coordinate { point [\n")
    for row in range(cells + 1):
        for col in range(cells + 1):
            out.write("    %.3f %.3f %.3f,\n" % (col * step, field[row][col], row * step))
    out.write("  ] }\n  coordIndex [\n")
    width = cells + 1
    for row in range(cells):
        for col in range(cells):
            a = row * width + col
            b = a + 1
            c = a + width
            d = c + 1
            # Wound so that the faces look up (+y) with counter-clockwise corners seen from above.
            out.write("    %d %d %d -1 %d %d %d -1,\n" % (a, c, b, b, c, d))
    out.write("  ]\n} }\n")


def main(argv):
    args = list(argv)
    options = {"--size": 1000.0, "--cells": 600, "--seed": 1}
    path = None
    while args:
        arg = args.pop(0)
        if arg in ("-h", "--help"):
            print(__doc__.strip())
            return 0
        if arg in options:
            if not args:
                print("terrain.py: %s needs a value" % arg, file=sys.stderr)
                return 2
            text = args.pop(0)
            try:
                options[arg] = float(text) if arg == "--size" else int(text)
            except ValueError:
                print("terrain.py: %s takes a number, not %r" % (arg, text), file=sys.stderr)
                return 2
        elif arg.startswith("-"):
            print("terrain.py: unknown option %s (see --help)" % arg, file=sys.stderr)
            return 2
        elif path is None:
            path = arg
        else:
            print("terrain.py: one output file only", file=sys.stderr)
            return 2
    size, cells, seed = options["--size"], options["--cells"], options["--seed"]
    if path is None or not (size > 0.0 and math.isfinite(size)) or not 1 <= cells <= 4000:
        print("terrain.py: give OUT.wrl, a --size above 0 and --cells from 1 to 4000 (see --help)",
              file=sys.stderr)
        return 2
    try:
        with open(path, "w", encoding="ascii", newline="\n") as out:
            write(out, size, cells, seed)
    except OSError as error:
        print("terrain.py: cannot write %s: %s" % (path, error.strerror), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
