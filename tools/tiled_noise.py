"""Smooth tiling value noise for the picture generators under tools/: a
wrapped lattice, so pictures tile, and a fractal sum of its octaves. Pure
and seeded, so every generator's output is the same on every run."""
import math
import random


class Noise:
    """Smooth 2D value noise over a wrapped lattice, so pictures tile."""

    def __init__(self, seed, cells):
        rng = random.Random(seed)
        self.cells = cells
        self.values = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def at(self, u, v):
        x, y = u * self.cells, v * self.cells
        x0, y0 = int(math.floor(x)), int(math.floor(y))
        fx, fy = x - x0, y - y0
        sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        c = self.cells

        def value(i, j):
            return self.values[j % c][i % c]

        top = value(x0, y0) * (1 - sx) + value(x0 + 1, y0) * sx
        bottom = value(x0, y0 + 1) * (1 - sx) + value(x0 + 1, y0 + 1) * sx
        return top * (1 - sy) + bottom * sy


def fractal(seed, octaves=4, base=4):
    layers = [Noise(seed + n, base << n) for n in range(octaves)]

    def sample(u, v):
        total, weight, amplitude = 0.0, 0.0, 1.0
        for layer in layers:
            total += layer.at(u, v) * amplitude
            weight += amplitude
            amplitude *= 0.5
        return total / weight

    return sample
