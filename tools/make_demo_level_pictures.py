#!/usr/bin/env python3
"""Writes the demo level's pictures: its sky texture and its splash.

data/geometry/terrain/sky/dawn.tga: 256 x 128, a sky from a deep blue zenith
(top row) to a warm horizon (bottom row), with a faint band of cloud.
data/Levels/demo/splash.tga: 512 x 256, the splash shown while the level
loads: a dusk sky over a dark ridge line, with a pale sun low on the left.
Uncompressed 24-bit TGA, rows stored bottom first. Run from anywhere; the
output is committed.
"""
import math
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def blend(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def write_tga(relative, width, height, colour_at):
    # Image type 2 (true colour), 24 bits, descriptor 0: bottom-left origin.
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    pixels = bytearray()
    for row in range(height - 1, -1, -1):
        for column in range(width):
            r, g, b = colour_at(column, row)
            pixels += bytes((b, g, r))
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(header + bytes(pixels))


ZENITH = (24, 48, 110)
HORIZON = (236, 170, 120)


def sky_colour(column, row):
    t = row / 127.0
    colour = blend(ZENITH, HORIZON, t * t)
    cloud = 0.5 + 0.5 * math.sin(column / 256.0 * 6.0 * math.pi + row / 9.0)
    if 0.55 < t < 0.75:
        colour = blend(colour, (250, 235, 225), 0.25 * cloud)
    return colour


def ridge_height(column):
    return 190 + 18 * math.sin(column / 53.0) + 9 * math.sin(column / 17.0 + 1.3)


def splash_colour(column, row):
    if row > ridge_height(column):
        return (20, 22, 30)
    t = row / 255.0
    colour = blend((40, 30, 80), (250, 150, 90), t)
    distance = math.hypot(column - 120, row - 170)
    if distance < 22:
        return (255, 240, 200)
    if distance < 60:
        colour = blend(colour, (255, 220, 170), (60 - distance) / 60.0 * 0.5)
    return colour


def main():
    write_tga("data/geometry/terrain/sky/dawn.tga", 256, 128, sky_colour)
    write_tga("data/Levels/demo/splash.tga", 512, 256, splash_colour)


if __name__ == "__main__":
    main()
