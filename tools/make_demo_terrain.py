#!/usr/bin/env python3
"""Writes the demo level's ground, deterministic from its seed.

data/Levels/demo/terrain/:
  height.raw   257 x 257 unsigned 16-bit little-endian samples: rolling hills,
               a valley winding from north to south along the east side, a
               flat battle field around the origin and higher ground at the
               rim.
  alpha.tga    8 bpp, blend weight of grass (255) against earth (0): earth on
               slopes, on the valley floor's path and on the heights.
  light.tga    8 bpp, the sun's shading baked (Lambert plus cast shadows,
               sun direction as in the level's atmosphere element).
  color.tga    24 bpp, the light tinted by the ground: warm on the grass,
               greyer on the earth.
  limits.tga   8 bpp, 0 on the playable ground rising to 255 at the rim.
  grass.tga    8 bpp, grass density: meadows on flat ground.
  grass_ground.tga, earth_ground.tga: 256 x 256 24 bpp tileable ground
               textures (value noise), and blade.tga, 64 x 64 32 bpp, two
               tufts of blades side by side.

Maps are stored with row 0 along the maximum z and column 0 along the
maximum x, as the terrain reads them. Uncompressed TGA, rows stored top
first (descriptor bit 5). Run from anywhere; the output is committed.
"""
import math
import os
import random
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "data", "Levels", "demo", "terrain")
SEED = 1517
N = 257
SX = 2.0
MAX_HEIGHT = 120.0
HALF = (N - 1) * SX / 2.0
SUN = (0.4, -0.5, 0.76)  # the direction the light travels


def write_tga(name, width, height, bits, pixel_at):
    image_type = 3 if bits == 8 else 2
    descriptor = 0x20 | (8 if bits == 32 else 0)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, image_type, 0, 0, 0, 0, 0, width, height, bits, descriptor)
    data = bytearray()
    for row in range(height):
        for column in range(width):
            value = pixel_at(column, row)
            if bits == 8:
                data.append(value)
            elif bits == 24:
                r, g, b = value
                data += bytes((b, g, r))
            else:
                r, g, b, a = value
                data += bytes((b, g, r, a))
    with open(os.path.join(OUT, name), "wb") as out:
        out.write(header + bytes(data))


class ValueNoise:
    """Smooth value noise on a lattice that wraps every `period` cells."""

    def __init__(self, rng, period):
        self.period = period
        self.values = [rng.random() for _ in range(period * period)]

    def at(self, x, y):
        p = self.period
        x0, y0 = math.floor(x), math.floor(y)
        fx, fy = x - x0, y - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

        def v(i, j):
            return self.values[(j % p) * p + (i % p)]

        top = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * fx
        bottom = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * fx
        return top + (bottom - top) * fy

    def fbm(self, x, y, octaves):
        total, amplitude, weight = 0.0, 1.0, 0.0
        for _ in range(octaves):
            total += self.at(x, y) * amplitude
            weight += amplitude
            x, y, amplitude = x * 2.0, y * 2.0, amplitude * 0.5
        return total / weight


def smoothstep(a, b, t):
    t = min(max((t - a) / (b - a), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def valley_centre(z):
    return 95.0 + 35.0 * math.sin(z / 70.0)


def ground_height(x, z, hills):
    rolling = hills.fbm((x + HALF) / 100.0, (z + HALF) / 100.0, 3)
    height = 6.0 + 60.0 * rolling
    rim = smoothstep(150.0, 250.0, max(abs(x), abs(z)))
    height += 45.0 * rim * hills.fbm((x + HALF) / 50.0 + 7.0, (z + HALF) / 50.0 + 3.0, 2)
    valley = math.exp(-((x - valley_centre(z)) / 26.0) ** 2)
    height = height * (1.0 - 0.75 * valley) + 4.0 * valley
    field = smoothstep(110.0, 50.0, math.hypot(x + 10.0, z - 5.0))
    return height * (1.0 - field) + 34.0 * field


def world_of(column, row):
    return HALF - column * SX, HALF - row * SX


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = random.Random(SEED)
    hills = ValueNoise(rng, 16)
    heights = [[0.0] * N for _ in range(N)]
    for row in range(N):
        for column in range(N):
            x, z = world_of(column, row)
            heights[row][column] = min(max(ground_height(x, z, hills), 0.0), MAX_HEIGHT)

    with open(os.path.join(OUT, "height.raw"), "wb") as out:
        for row in range(N):
            out.write(b"".join(struct.pack("<H", int(round(h / MAX_HEIGHT * 65535))) for h in heights[row]))

    def h(row, column):
        return heights[min(max(row, 0), N - 1)][min(max(column, 0), N - 1)]

    # Map columns run towards -x and rows towards -z.
    def normal(row, column):
        dx = (h(row, column - 1) - h(row, column + 1)) / (2 * SX)
        dz = (h(row - 1, column) - h(row + 1, column)) / (2 * SX)
        length = math.sqrt(dx * dx + dz * dz + 1.0)
        return (-dx / length, 1.0 / length, -dz / length)

    to_sun = [-c for c in SUN]
    length = math.sqrt(sum(c * c for c in to_sun))
    to_sun = [c / length for c in to_sun]

    def in_shadow(row, column):
        x, z = world_of(column, row)
        y = heights[row][column] + 0.5
        for _ in range(120):
            x, y, z = x + to_sun[0] * 2.0, y + to_sun[1] * 2.0, z + to_sun[2] * 2.0
            if abs(x) >= HALF or abs(z) >= HALF or y > MAX_HEIGHT:
                return False
            c, r = int((HALF - x) / SX), int((HALF - z) / SX)
            if heights[r][c] > y:
                return True
        return False

    light = [[0] * N for _ in range(N)]
    slope = [[0.0] * N for _ in range(N)]
    for row in range(N):
        for column in range(N):
            n = normal(row, column)
            slope[row][column] = 1.0 - n[1]
            lambert = max(0.0, sum(a * b for a, b in zip(n, to_sun)))
            if lambert > 0.0 and in_shadow(row, column):
                lambert *= 0.25
            light[row][column] = int(min(255, 70 + 185 * lambert))

    details = ValueNoise(rng, 32)
    alpha = [[0] * N for _ in range(N)]
    for row in range(N):
        for column in range(N):
            x, z = world_of(column, row)
            earth = smoothstep(0.06, 0.16, slope[row][column])
            earth = max(earth, smoothstep(70.0, 95.0, heights[row][column]))
            earth = max(earth, 0.8 * math.exp(-((x - valley_centre(z)) / 5.0) ** 2))
            earth = max(earth, 0.6 * smoothstep(0.6, 0.8, details.fbm(column / 12.0, row / 12.0, 3)))
            alpha[row][column] = int(round(255 * (1.0 - earth)))

    write_tga("height_preview.tga", N, N, 8, lambda c, r: int(heights[r][c] / MAX_HEIGHT * 255))
    write_tga("alpha.tga", N, N, 8, lambda c, r: alpha[r][c])
    write_tga("light.tga", N, N, 8, lambda c, r: light[r][c])

    def colour(column, row):
        g = alpha[row][column] / 255.0
        tint = (255 * (0.95 - 0.05 * g), 255 * (0.95 + 0.05 * g), 255 * (0.85 - 0.05 * g))
        l = light[row][column] / 255.0
        return tuple(int(min(255, t * l)) for t in tint)

    write_tga("color.tga", N, N, 24, colour)

    def limits(column, row):
        edge = min(column, row, N - 1 - column, N - 1 - row)
        return 0 if edge >= 24 else int(255 * (1.0 - edge / 24.0))

    write_tga("limits.tga", N, N, 8, limits)

    def grass(column, row):
        flat = 1.0 - smoothstep(0.03, 0.08, slope[row][column])
        meadow = details.fbm(column / 10.0 + 11.0, row / 10.0 + 5.0, 3)
        return int(255 * flat * (alpha[row][column] / 255.0) * smoothstep(0.3, 0.6, meadow))

    write_tga("grass.tga", N, N, 8, grass)
    os.remove(os.path.join(OUT, "height_preview.tga"))
    write_ground_textures(rng)


def write_ground_textures(rng):
    coarse = ValueNoise(rng, 8)
    fine = ValueNoise(rng, 64)

    def grass_texel(column, row):
        n = coarse.fbm(column / 32.0, row / 32.0, 3)
        f = fine.at(column / 4.0, row / 4.0)
        return (int(70 + 60 * n + 25 * f), int(120 + 70 * n + 30 * f), int(40 + 30 * n + 10 * f))

    def earth_texel(column, row):
        n = coarse.fbm(column / 32.0 + 3.0, row / 32.0 + 1.0, 4)
        f = fine.at(column / 3.0 + 9.0, row / 3.0)
        stone = 1.0 if f > 0.82 else 0.0
        return (int(125 + 70 * n + 30 * stone), int(100 + 60 * n + 30 * stone), int(75 + 45 * n + 35 * stone))

    write_tga("grass_ground.tga", 256, 256, 24, grass_texel)
    write_tga("earth_ground.tga", 256, 256, 24, earth_texel)

    blades = [(rng.uniform(2, 30), rng.uniform(-6, 6), rng.uniform(0.55, 1.0)) for _ in range(9)]

    def blade_texel(column, row):
        # Two tufts: the left and right halves are separate pictures.
        local = column % 32
        for base, lean, height in blades[(column // 32) * 4:(column // 32) * 4 + 5]:
            t = 1.0 - row / 63.0
            if t > height:
                continue
            centre = base + lean * t * t
            width = 1.6 * (1.0 - t / height) + 0.3
            if abs(local - centre) < width:
                shade = 0.6 + 0.4 * t
                return (int(90 * shade), int(160 * shade), int(50 * shade), 255)
        return (70, 120, 40, 0)

    write_tga("blade.tga", 64, 64, 32, blade_texel)


if __name__ == "__main__":
    main()
