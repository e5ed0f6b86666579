#!/usr/bin/env python3
"""Writes the side cards' portraits, data/ui/default/foto_<side>_carnet.tga:
head and shoulders of one of the generated characters (tools/chargen), in the
colours of its clothes, as on an identity card's photograph.

  foto_ipa_carnet  the militia swordsman: steel helmet, blue tabard with the
                   garrison's tower (also the portrait of every side that has
                   none of its own)
  foto_ipd_carnet  the hedge witch: pointed hat, violet robe, dark hair
  foto_ilm_carnet  the druid: hood, white hair and beard, green tabard

and the portraits of the shipped sides, named after their emblems
(data/ui/default/portraits/<emblem>.tga): Tarnwick's garrison the swordsman,
the raiders the hedge witch.

Shapes are soft-edged ellipses and polygons shaded by one light from the upper
left; a little grain comes from a generator seeded per portrait, so every run
writes the same files. Run from anywhere; the output is committed.
"""
import math
import random

from make_army_pictures import box, coverage, over, tower, write_tga

SIZE = 128
# The light comes from the upper left, in front of the face.
LIGHT = (-0.45, 0.55, 0.70)


def ellipse(x, y, cx, cy, rx, ry):
    """Signed distance, roughly, and the surface normal of the bulge."""
    nx, ny = (x - cx) / rx, (y - cy) / ry
    radius = math.hypot(nx, ny)
    nz = math.sqrt(max(0.0, 1.0 - radius * radius))
    return (radius - 1.0) * min(rx, ry), (nx, ny, nz)


def lit(colour, normal, ambient=0.55):
    nx, ny, nz = normal
    length = math.sqrt(nx * nx + ny * ny + nz * nz) or 1.0
    light = max(0.0, (nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2]) / length)
    factor = ambient + (1.0 - ambient) * light * 1.2
    return tuple(min(255, int(c * factor)) for c in colour)


def triangle(x, y, a, b, c):
    """Signed distance to a triangle given counter-clockwise."""
    worst = -1e9
    for (x0, y0), (x1, y1) in ((a, b), (b, c), (c, a)):
        ex, ey = x1 - x0, y1 - y0
        length = math.hypot(ex, ey)
        worst = max(worst, ((x - x0) * ey - (y - y0) * ex) / length)
    return worst


class Look:
    def __init__(self, seed, backdrop, skin, hair, tunic, tabard, emblem, headgear, headgear_colour, beard):
        self.seed = seed
        self.backdrop = backdrop
        self.skin = skin
        self.hair = hair
        self.tunic = tunic
        self.tabard = tabard
        self.emblem = emblem
        self.headgear = headgear
        self.headgear_colour = headgear_colour
        self.beard = beard


# The characters' own colours (tools/chargen/Characters.cpp).
MILITIA = Look(11, (150, 175, 205), (225, 180, 150), (90, 60, 35), (120, 120, 125), (30, 60, 200), (235, 215, 90),
               "helmet", (150, 155, 165), False)
HEDGE_WITCH = Look(41, (150, 70, 60), (230, 195, 170), (40, 35, 30), (60, 45, 70), (120, 40, 110), (240, 200, 60),
                   "pointed_hat", (35, 30, 40), False)
DRUID = Look(37, (120, 135, 110), (215, 175, 145), (225, 225, 220), (120, 90, 55), (60, 120, 60), (200, 230, 120),
             "cowl", (100, 75, 45), True)


def body(look, x, y, colour):
    """Shoulders, tabard with its emblem, and the neck."""
    distance, normal = ellipse(x, y, 0.0, -1.12, 0.88, 0.62)
    colour = over(colour, lit(look.tunic, normal), coverage(distance))
    tabard = max(distance, abs(x) - 0.34 - 0.25 * (-0.55 - y))
    colour = over(colour, lit(look.tabard, normal), coverage(tabard))
    charge = tower(x / 0.24, (y + 0.86) / 0.24) * 0.24
    colour = over(colour, look.emblem, coverage(max(charge, tabard), 0.02))
    neck = max(box(x, y, 0.0, -0.42, 0.12, 0.16), -distance - 0.02)
    return over(colour, lit(look.skin, (x / 0.12 * 0.5, 0.0, 1.0), 0.5), coverage(neck))


def face(look, x, y, colour):
    distance, normal = ellipse(x, y, 0.0, 0.02, 0.29, 0.37)
    colour = over(colour, lit(look.skin, normal), coverage(distance))
    hairline = max(distance, 0.20 - y + 0.06 * x * x)
    colour = over(colour, lit(look.hair, normal), coverage(hairline))
    for side in (-1.0, 1.0):
        white, _ = ellipse(x, y, side * 0.11, 0.07, 0.055, 0.03)
        colour = over(colour, (240, 235, 225), coverage(white, 0.02))
        pupil, _ = ellipse(x, y, side * 0.11, 0.07, 0.025, 0.028)
        colour = over(colour, (40, 30, 25), coverage(pupil, 0.02))
        brow = box(x, y, side * 0.11, 0.135, 0.065, 0.014)
        colour = over(colour, tuple(c // 2 for c in look.hair), coverage(brow, 0.02))
    nose = max(abs(x + 0.01) - 0.025 * (1.0 + (0.05 - y) * 3.0), y - 0.05, -0.07 - y)
    colour = over(colour, tuple(int(c * 0.8) for c in look.skin), coverage(nose, 0.02))
    mouth = box(x, y, 0.0, -0.17, 0.07, 0.013)
    colour = over(colour, (150, 70, 65), coverage(mouth, 0.02))
    if look.beard:
        beard, normal = ellipse(x, y, 0.0, -0.27, 0.22, 0.26)
        beard = max(beard, -0.12 - y, -box(x, y, 0.0, -0.17, 0.08, 0.025))
        colour = over(colour, lit(look.hair, normal, 0.7), coverage(beard))
    return colour


def headgear(look, x, y, colour, behind):
    kind = look.headgear
    if kind == "helmet" and not behind:
        dome, normal = ellipse(x, y, 0.0, 0.14, 0.34, 0.34)
        dome = max(dome, 0.13 - y)
        colour = over(colour, lit(look.headgear_colour, normal, 0.45), coverage(dome))
        rim = max(box(x, y, 0.0, 0.15, 0.35, 0.035), ellipse(x, y, 0.0, 0.14, 0.36, 0.36)[0])
        colour = over(colour, tuple(int(c * 0.7) for c in look.headgear_colour), coverage(rim))
        guard = box(x, y, 0.0, 0.06, 0.025, 0.1)
        colour = over(colour, lit(look.headgear_colour, (0.3, 0.0, 1.0)), coverage(guard, 0.02))
    elif kind == "cowl":
        hood, normal = ellipse(x, y, 0.0, 0.06, 0.46, 0.52)
        if behind:
            drape = triangle(x, y, (-0.75, -0.75), (0.75, -0.75), (0.0, 0.2))
            colour = over(colour, lit(look.headgear_colour, normal, 0.5), coverage(min(hood, drape)))
        else:
            opening, _ = ellipse(x, y, 0.0, -0.02, 0.31, 0.40)
            rim = max(hood, -opening, -0.35 - y)
            colour = over(colour, lit(look.headgear_colour, normal, 0.5), coverage(rim))
    elif kind == "pointed_hat" and not behind:
        brim, normal = ellipse(x, y, 0.0, 0.24, 0.58, 0.09)
        colour = over(colour, lit(look.headgear_colour, normal, 0.6), coverage(brim))
        cone = triangle(x, y, (-0.27, 0.25), (0.27, 0.25), (0.16, 0.97))
        colour = over(colour, lit(look.headgear_colour, (x * 2.0, 0.3, 1.0), 0.6), coverage(cone))
        band = max(cone, abs(y - 0.31) - 0.035)
        colour = over(colour, look.emblem, coverage(band, 0.02))
    elif kind == "pointed_hat" and behind:
        # Long dark hair falls behind the shoulders.
        hair, normal = ellipse(x, y, 0.0, -0.15, 0.40, 0.55)
        colour = over(colour, lit(look.hair, normal, 0.5), coverage(hair))
    return colour


def portrait(look):
    # The writer asks for every pixel once, in order: one draw each.
    grain = random.Random(look.seed)

    def shade(x, y):
        # The backdrop: lighter behind the head, a white card margin round it.
        glow = max(0.0, 1.0 - math.hypot(x + 0.2, y - 0.3) * 0.6)
        colour = tuple(int(c * (0.7 + 0.3 * glow)) for c in look.backdrop)
        colour = headgear(look, x, y, colour, True)
        colour = body(look, x, y, colour)
        colour = face(look, x, y, colour)
        colour = headgear(look, x, y, colour, False)
        noise = grain.randint(-5, 5)
        colour = tuple(max(0, min(255, c + noise)) for c in colour)
        colour = over((235, 230, 215), colour, coverage(box(x, y, 0.0, 0.0, 0.9, 0.9), 0.02))
        return colour + (255,)

    return shade


def main():
    write_tga("ui/default/foto_ipa_carnet.tga", SIZE, portrait(MILITIA))
    write_tga("ui/default/foto_ipd_carnet.tga", SIZE, portrait(HEDGE_WITCH))
    write_tga("ui/default/foto_ilm_carnet.tga", SIZE, portrait(DRUID))
    write_tga("ui/default/portraits/tarnwick.tga", SIZE, portrait(MILITIA))
    write_tga("ui/default/portraits/raiders.tga", SIZE, portrait(HEDGE_WITCH))


if __name__ == "__main__":
    main()
