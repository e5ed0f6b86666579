#!/usr/bin/env python3
"""Writes the shader textures of the units' visual states into
data/shaders/textures/:

- hold_ice, hold_stone, hold_illuminated: what a frozen, petrified or
  illuminated unit is covered by. Colour is the look (cracked blue ice, grey
  speckled granite, warm light with bright glints); alpha is a smooth noise
  that decides where the cover reaches first while it spreads.
- ramp_holding: looked up along u by how far the cover has spread past a
  pixel's noise: alpha is the cover (none below the middle, full above it),
  colour the pale rim that glows at the spreading edge.
- ramp_carbonizing: along u from untouched (alpha 0) through scorched brown
  and black char to the glowing embers of the edge that burns away.
- clouds_carbonizing: soft clouds in grey; the darker a pixel, the earlier it
  burns away. Never quite black, so nothing is gone before the burning starts.

Every picture comes from fixed seeds, so the output is the same on every run.
Uncompressed 32-bit TGA, rows stored bottom first. Run from anywhere; the
output is committed.
"""
import math
import os
import random
import struct

from tiled_noise import fractal

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "shaders", "textures")
SIZE = 128




def stretch(sample, low=0.3, high=0.7):
    """Fractal noise gathers around the middle: spread it over 0..1."""
    return lambda u, v: clamp((sample(u, v) - low) / (high - low))


class Cells:
    """Wrapped Voronoi cells: the distance to the nearest border, for cracks."""

    def __init__(self, seed, count):
        rng = random.Random(seed)
        self.points = [(rng.random(), rng.random()) for _ in range(count)]

    def border(self, u, v):
        distances = []
        for px, py in self.points:
            dx = min(abs(u - px), 1 - abs(u - px))
            dy = min(abs(v - py), 1 - abs(v - py))
            distances.append(math.sqrt(dx * dx + dy * dy))
        distances.sort()
        return distances[1] - distances[0]


def clamp(value):
    return max(0.0, min(1.0, value))


def smoothstep(edge0, edge1, x):
    t = clamp((x - edge0) / (edge1 - edge0))
    return t * t * (3 - 2 * t)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def write_tga(name, width, height, pixel):
    """pixel(x, y) answers (r, g, b, a) in 0..1; y = 0 is the top row."""
    # Image type 2 (true colour), 32 bits, descriptor 8: eight alpha bits,
    # bottom-left origin.
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    data = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b, a = (int(round(255 * clamp(c))) for c in pixel(x, y))
            data += bytes((b, g, r, a))
    os.makedirs(ROOT, exist_ok=True)
    with open(os.path.join(ROOT, name + ".tga"), "wb") as out:
        out.write(header + bytes(data))


def spread_noise(seed):
    return stretch(fractal(seed, octaves=4, base=4))


def hold_ice():
    frost = fractal(11, octaves=5, base=8)
    cells = Cells(12, 18)
    spread = spread_noise(13)

    def pixel(x, y):
        u, v = x / SIZE, y / SIZE
        crack = 1 - smoothstep(0.0, 0.012, cells.border(u, v))
        f = frost(u, v)
        colour = mix((0.55, 0.72, 0.88), (0.88, 0.95, 1.0), smoothstep(0.35, 0.7, f))
        colour = mix(colour, (1.0, 1.0, 1.0), 0.8 * crack)
        return colour + (spread(u, v),)

    write_tga("hold_ice", SIZE, SIZE, pixel)


def hold_stone():
    grain = fractal(21, octaves=5, base=16)
    blotches = fractal(22, octaves=3, base=4)
    rng = random.Random(23)
    specks = {(rng.randrange(SIZE), rng.randrange(SIZE)): rng.random() for _ in range(SIZE * SIZE // 40)}
    spread = spread_noise(24)

    def pixel(x, y):
        u, v = x / SIZE, y / SIZE
        grey = 0.38 + 0.22 * blotches(u, v) + 0.18 * (grain(u, v) - 0.5)
        speck = specks.get((x, y))
        if speck is not None:
            # Dark and light grains of the rock.
            grey += ((0.2 if speck < 0.5 else 0.7) - grey) * 0.6
        return (grey * 1.02, grey, grey * 0.95, spread(u, v))

    write_tga("hold_stone", SIZE, SIZE, pixel)


def hold_illuminated():
    glow = fractal(31, octaves=4, base=4)
    rng = random.Random(32)
    glints = [(rng.random(), rng.random(), 0.01 + 0.02 * rng.random()) for _ in range(40)]
    spread = spread_noise(33)

    def pixel(x, y):
        u, v = x / SIZE, y / SIZE
        g = glow(u, v)
        colour = mix((0.95, 0.7, 0.3), (1.0, 0.95, 0.75), smoothstep(0.3, 0.7, g))
        sparkle = 0.0
        for gx, gy, radius in glints:
            dx = min(abs(u - gx), 1 - abs(u - gx))
            dy = min(abs(v - gy), 1 - abs(v - gy))
            # Four-pointed stars: bright along both axes near the centre.
            cross = min(dx, dy) < radius * 0.15 and max(dx, dy) < radius * 2.5
            sparkle = max(sparkle, 1 - smoothstep(0, radius, math.sqrt(dx * dx + dy * dy)), 0.7 * cross)
        colour = mix(colour, (1.0, 1.0, 1.0), sparkle)
        return colour + (spread(u, v),)

    write_tga("hold_illuminated", SIZE, SIZE, pixel)


RAMP_WIDTH = 64
RAMP_HEIGHT = 4


def ramp_holding():
    def pixel(x, _):
        u = (x + 0.5) / RAMP_WIDTH
        cover = smoothstep(0.45, 0.55, u)
        rim = math.exp(-((u - 0.5) / 0.06) ** 2)
        return (rim, rim, rim, cover)

    write_tga("ramp_holding", RAMP_WIDTH, RAMP_HEIGHT, pixel)


def ramp_carbonizing():
    keys = [
        (0.0, (1.0, 1.0, 1.0), 0.0),
        (0.35, (0.45, 0.3, 0.2), 0.7),
        (0.6, (0.06, 0.05, 0.05), 1.0),
        (0.85, (1.0, 0.35, 0.05), 1.0),
        (1.0, (1.0, 0.85, 0.3), 1.0),
    ]

    def pixel(x, _):
        u = (x + 0.5) / RAMP_WIDTH
        for (u0, c0, a0), (u1, c1, a1) in zip(keys, keys[1:]):
            if u <= u1:
                t = (u - u0) / (u1 - u0)
                return mix(c0, c1, t) + (a0 + (a1 - a0) * t,)
        return keys[-1][1] + (keys[-1][2],)

    write_tga("ramp_carbonizing", RAMP_WIDTH, RAMP_HEIGHT, pixel)


def clouds_carbonizing():
    clouds = stretch(fractal(41, octaves=5, base=4), 0.25, 0.75)

    def pixel(x, y):
        grey = 0.04 + 0.96 * clouds(x / SIZE, y / SIZE)
        return (grey, grey, grey, 1.0)

    write_tga("clouds_carbonizing", SIZE, SIZE, pixel)


def main():
    hold_ice()
    hold_stone()
    hold_illuminated()
    ramp_holding()
    ramp_carbonizing()
    clouds_carbonizing()


if __name__ == "__main__":
    main()
