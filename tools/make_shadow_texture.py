#!/usr/bin/env python3
"""Writes data/textures/shadow.tga, the blob shadow drawn under units.

A black square whose alpha falls smoothly from opaque at the centre to fully
transparent at the inscribed circle, (1 - r^2)^2 of the distance r from the
centre (1 at the circle), so the quad's edges never show. Uncompressed 32-bit
TGA, rows stored bottom first. Run from anywhere; the output is committed.
"""
import os
import struct

SIZE = 64


def alpha_at(x, y):
    half = SIZE / 2.0
    dx = (x + 0.5 - half) / half
    dy = (y + 0.5 - half) / half
    falloff = max(0.0, 1.0 - (dx * dx + dy * dy))
    return int(round(255.0 * falloff * falloff))


def main():
    # Image type 2 (true colour), 32 bits, descriptor 8: eight alpha bits,
    # bottom-left origin.
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 8)
    pixels = bytearray()
    for row in range(SIZE - 1, -1, -1):
        for column in range(SIZE):
            pixels += bytes((0, 0, 0, alpha_at(column, row)))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "textures", "shadow.tga")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(header + bytes(pixels))


if __name__ == "__main__":
    main()
