#!/usr/bin/env python3
"""Writes the unit orders' action icons into data/textures/orders/.

on_enemy_preview_default.tga: a red disc with a white crossed-swords mark,
shown over an enemy the player points at while giving an order;
on_friend_preview_default.tga: a green disc with a white ring round a dot,
shown over a friend. "default" is the icon suffix the demo's orders use.
The disc's edge is soft so the square never shows. Uncompressed 32-bit TGA,
rows stored bottom first. Run from anywhere; the output is committed.
"""
import os
import struct

SIZE = 64


def disc_alpha(dx, dy):
    r = (dx * dx + dy * dy) ** 0.5
    return max(0.0, min(1.0, (0.95 - r) / 0.08))


def crossed_swords(dx, dy):
    # Two bands along the diagonals.
    return min(abs(dx - dy), abs(dx + dy)) < 0.14 and abs(dx) < 0.55 and abs(dy) < 0.55


def ring_and_dot(dx, dy):
    r = (dx * dx + dy * dy) ** 0.5
    return abs(r - 0.5) < 0.09 or r < 0.16


def write_icon(path, colour, mark):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 8)
    pixels = bytearray()
    half = SIZE / 2.0
    for row in range(SIZE - 1, -1, -1):
        for column in range(SIZE):
            dx = (column + 0.5 - half) / half
            dy = (row + 0.5 - half) / half
            red, green, blue = (255, 255, 255) if mark(dx, dy) else colour
            pixels += bytes((blue, green, red, int(round(255.0 * disc_alpha(dx, dy)))))
    with open(path, "wb") as out:
        out.write(header + bytes(pixels))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "textures", "orders")
    os.makedirs(folder, exist_ok=True)
    write_icon(os.path.join(folder, "on_enemy_preview_default.tga"), (200, 30, 30), crossed_swords)
    write_icon(os.path.join(folder, "on_friend_preview_default.tga"), (40, 170, 60), ring_and_dot)


if __name__ == "__main__":
    main()
