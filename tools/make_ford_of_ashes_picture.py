#!/usr/bin/env python3
"""Writes the Ford of Ashes' own picture, the one the level browser and the
host's screen show for it: data/Levels/ford_of_ashes/snapshot.tga.

320 x 240, the chapter's place at dusk: a low red sun in an ash-grey sky over
the ridges of the Tarn valley, the river across the middle ground with the
pale stones of the ford, the bridge burning downstream under a plume of smoke
that drifts over the valley, the raiders' red ranks on the far bank and
Tarnwick's blue garrison on the near one, dry grass and the ash fog over all.
Uncompressed 24-bit TGA, rows stored bottom first. The grain comes from a
hash of the pixel's place, so every run writes the same file. Run from
anywhere; the output is committed.
"""
import math
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
WIDTH, HEIGHT = 320, 240

SKY_TOP = (62, 56, 72)
SKY_HORIZON = (214, 118, 82)
SUN = (255, 118, 66)
SUN_X, SUN_Y, SUN_RADIUS = 252, 96, 13
RIDGE = (74, 62, 70)
FAR_GRASS = (140, 124, 86)
NEAR_GRASS = (118, 100, 60)
WATER_DARK = (70, 66, 78)
WATER_LIGHT = (190, 120, 96)
STONES = (176, 164, 142)
BEAMS = (38, 28, 24)
FLAME = (255, 176, 64)
SMOKE = (104, 98, 98)
ASH_FOG = (150, 140, 138)
GARRISON = (46, 66, 176)
RAIDERS = (176, 40, 36)
FACES = (214, 184, 156)

BRIDGE_LEFT, BRIDGE_RIGHT = 206, 262
FORD_LEFT, FORD_RIGHT = 112, 160


def blend(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def grain(x, y, seed=0):
    """A repeatable value in [0, 1) for a pixel."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


def smooth_noise(x, y, scale, seed):
    """Value noise: the grain of a coarse lattice, blended between its corners."""
    gx, gy = x / scale, y / scale
    x0, y0 = int(math.floor(gx)), int(math.floor(gy))
    fx, fy = gx - x0, gy - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    top = grain(x0, y0, seed) * (1 - fx) + grain(x0 + 1, y0, seed) * fx
    bottom = grain(x0, y0 + 1, seed) * (1 - fx) + grain(x0 + 1, y0 + 1, seed) * fx
    return top * (1 - fy) + bottom * fy


def ridge_top(x):
    return 104 + 9 * math.sin(x / 41.0) + 5 * math.sin(x / 13.0 + 1.1) + 3 * math.sin(x / 5.0)


def river_top(x):
    return 146 + 5 * math.sin(x / 47.0 + 0.4)


def river_bottom(x):
    return river_top(x) + 20 + 4 * math.sin(x / 61.0)


def sky(x, y):
    colour = blend(SKY_TOP, SKY_HORIZON, (y / 112.0) ** 1.6)
    distance = math.hypot(x - SUN_X, y - SUN_Y)
    if distance < SUN_RADIUS:
        return SUN
    glow = max(0.0, 1.0 - (distance - SUN_RADIUS) / 70.0)
    return blend(colour, SUN, 0.55 * glow * glow)


def ground(x, y):
    """The valley floor between the ridges and the viewer: dry, sparse grass."""
    depth = (y - 104) / (HEIGHT - 104.0)
    colour = blend(FAR_GRASS, NEAR_GRASS, depth)
    tufts = smooth_noise(x, y * 2.5, 6.0, 3) * 0.6 + grain(x, y, 4) * 0.4
    return blend(colour, (84, 70, 44), 0.5 * tufts * depth + 0.1 * tufts)


def river(x, y):
    top, bottom = river_top(x), river_bottom(x)
    across = (y - top) / (bottom - top)
    ripple = 0.5 + 0.5 * math.sin(x / 3.0 + y * 1.7 + 4 * smooth_noise(x, y, 9.0, 5))
    colour = blend(WATER_DARK, WATER_LIGHT, 0.25 + 0.35 * ripple * (1 - across))
    # The sun's path on the water, under the sun.
    colour = blend(colour, SUN, 0.5 * max(0.0, 1.0 - abs(x - SUN_X) / 14.0) * ripple)
    # The ford: a path of stones slanting across, the water pale between them.
    path = FORD_LEFT + (FORD_RIGHT - FORD_LEFT) * across
    if abs(x - path) < 14:
        colour = blend(colour, WATER_LIGHT, 0.35)
        cell_x, cell_y = x // 3, int(y) // 3
        if grain(cell_x, cell_y, 6) < 0.45:
            colour = blend(STONES, (120, 112, 100), grain(x, y, 7) * 0.5)
    return colour


def bridge(x, y, colour):
    """The bridge's deck and posts over the river, burning along its length."""
    if not BRIDGE_LEFT <= x <= BRIDGE_RIGHT:
        return colour
    deck = river_top(x) - 3
    if deck <= y <= deck + 3:
        colour = BEAMS
    elif deck + 3 < y < river_bottom(x) - 4 and (x - BRIDGE_LEFT) % 11 < 2:
        colour = BEAMS
    return colour


def flames(x, y, colour):
    """The fire along the deck, bright through the fog."""
    if not BRIDGE_LEFT <= x <= BRIDGE_RIGHT:
        return colour
    deck = river_top(x) - 3
    height = 5 + 14 * smooth_noise(x, 0, 4.0, 8) * (1 - abs(x - 234) / 36.0)
    if deck - height <= y < deck + 1:
        heat = (deck - y) / height
        if smooth_noise(x, y, 2.0, 9) > 0.25 + 0.6 * heat:
            return blend((255, 236, 150), FLAME, heat * 1.4) if heat < 0.7 else blend(FLAME, (190, 40, 16), heat)
    glow = math.exp(-((x - 234) / 30.0) ** 2 - ((y - deck) / 10.0) ** 2)
    return blend(colour, FLAME, 0.5 * glow)


def smoke(x, y, colour):
    """The plume rises from the bridge and drifts west over the valley."""
    base = river_top(234) - 6
    if y > base:
        return colour
    rise = base - y
    centre = 234 - rise * 0.8 - 0.006 * rise * rise
    width = 6 + rise * 0.5
    billows = 0.45 + 0.55 * smooth_noise(x + rise * 0.5, y, 8.0, 10)
    density = math.exp(-((x - centre) / width) ** 2) * billows
    fade = max(0.0, 1.0 - rise / 170.0)
    return blend(colour, blend(SMOKE, (60, 54, 56), 1 - rise / 150.0), min(1.0, 1.3 * density * fade))


def soldier(x, y, foot_x, foot_y, size, tunic):
    """A man of a rank: a head over a tunic, and a spear."""
    dx, dy = x - foot_x, foot_y - y
    if 0 <= dx < size and 0 <= dy < 3 * size:
        return tunic if dy < 2 * size else FACES
    if dx == size and 0 <= dy < 4 * size:
        return (120, 110, 100)
    return None


def ranks(x, y):
    """Tarnwick's garrison on the near bank, the raiders on the far one."""
    for row, foot_y in enumerate((200, 212)):
        for foot_x in range(60 + row * 5, 196, 10):
            drawn = soldier(x, y, foot_x, foot_y, 3, GARRISON)
            if drawn:
                return drawn
    for row, foot_y in enumerate((134, 141)):
        for foot_x in range(70 + row * 4, 190, 8):
            drawn = soldier(x, y, foot_x, foot_y, 2, RAIDERS)
            if drawn:
                return drawn
    return None


def pixel(x, y):
    if y < ridge_top(x):
        colour = sky(x, y)
    elif river_top(x) <= y <= river_bottom(x):
        colour = river(x, y)
    else:
        colour = ground(x, y)
        if y < 118:
            colour = blend(RIDGE, colour, (y - ridge_top(x)) / 14.0)
    colour = bridge(x, y, colour)
    # The ash fog: thick in the distance, thin at the viewer's feet, with a
    # band lying on the water.
    distance_fog = 0.45 * max(0.0, 1.0 - abs(y - 108) / 80.0)
    water_fog = 0.15 * math.exp(-((y - river_top(x)) / 8.0) ** 2)
    colour = blend(colour, ASH_FOG, distance_fog + water_fog)
    # The ranks stand out of it, the raiders' dimmed by the distance.
    man = ranks(x, y)
    if man:
        colour = blend(man, ASH_FOG, 0.3 * distance_fog)
    colour = flames(x, y, colour)
    colour = smoke(x, y, colour)
    # Darker corners, as the light fails.
    corner = math.hypot((x - WIDTH / 2) / (WIDTH / 2), (y - HEIGHT / 2) / (HEIGHT / 2))
    colour = blend(colour, (0, 0, 0), 0.35 * max(0.0, corner - 0.6))
    return tuple(int(round(c)) for c in colour)


def write_tga(relative):
    # Image type 2 (true colour), 24 bits, descriptor 0: bottom-left origin.
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, WIDTH, HEIGHT, 24, 0)
    pixels = bytearray()
    for y in range(HEIGHT - 1, -1, -1):
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            pixels += bytes((b, g, r))
    path = os.path.join(ROOT, relative)
    with open(path, "wb") as out:
        out.write(header + bytes(pixels))


def main():
    write_tga("data/Levels/ford_of_ashes/snapshot.tga")


if __name__ == "__main__":
    main()
