#!/usr/bin/env python3
"""Writes the armies' pictures: the side emblems under data/textures/emblems/
(with SideNeutral, the emblem of sides that name none), the squadron icons
under data/ui/default/squadrons/icons/, the weapon pictures under
data/ui/default/squadrons/weapons/, the order pictures and the squadron
panel's pictures (background, states, formations) beside them.

Every picture is drawn from simple shapes (discs, bands, polygons) in flat
colours with soft edges, so the output is the same on every run. Uncompressed
32-bit TGA, rows stored bottom first. Run from anywhere; the output is
committed.
"""
import math
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def write_tga(relative, size, shade):
    """shade(x, y) -> (r, g, b, a) with x and y in -1..1, y up."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 8)
    pixels = bytearray()
    for row in range(size):
        for column in range(size):
            x = (column + 0.5) / size * 2.0 - 1.0
            y = (row + 0.5) / size * 2.0 - 1.0
            r, g, b, a = shade(x, y)
            pixels += bytes((b, g, r, a))
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(header + bytes(pixels))


def coverage(distance, edge=0.04):
    """1 inside (distance < 0), 0 outside, smooth over `edge`."""
    return min(1.0, max(0.0, 0.5 - distance / edge))


def over(base, colour, amount):
    return tuple(int(round(b + (c - b) * amount)) for b, c in zip(base, colour))


def disc(x, y, cx, cy, radius):
    return math.hypot(x - cx, y - cy) - radius


def box(x, y, cx, cy, hx, hy):
    return max(abs(x - cx) - hx, abs(y - cy) - hy)


def shield_outline(x, y):
    """A heater shield: a square top half and a pointed lower half."""
    if y >= 0.0:
        return box(x, y, 0.0, 0.35, 0.75, 0.55)
    return max(abs(x) - 0.75 * (1.0 + y / 0.95), -0.95 - y, abs(x) - 0.75)


def emblem(field, charge, charge_shape):
    def shade(x, y):
        inside = coverage(shield_outline(x, y))
        rim = coverage(shield_outline(x, y) + 0.08)
        colour = over((20, 20, 20), field, rim)
        colour = over(colour, charge, coverage(charge_shape(x, y)))
        return colour + (int(round(255 * inside)),)
    return shade


def tower(x, y):
    body = box(x, y, 0.0, -0.05, 0.22, 0.45)
    battlements = min(box(x, y, -0.17, 0.47, 0.07, 0.08), box(x, y, 0.17, 0.47, 0.07, 0.08),
                      box(x, y, 0.0, 0.47, 0.05, 0.08))
    return min(body, battlements)


def crossed_blades(x, y):
    def blade(angle):
        c, s = math.cos(angle), math.sin(angle)
        u, v = x * c + y * s, -x * s + y * c
        return max(abs(u) - 0.6, abs(v) - 0.06)
    return min(blade(math.pi / 4), blade(-math.pi / 4))


def neutral(x, y):
    return disc(x, y, 0.0, 0.0, 0.3)


def icon(background, glyph):
    def shade(x, y):
        frame = coverage(box(x, y, 0.0, 0.0, 0.92, 0.92))
        colour = over((40, 34, 26), background, coverage(box(x, y, 0.0, 0.0, 0.8, 0.8)))
        colour = over(colour, (235, 225, 200), coverage(glyph(x, y)))
        return colour + (int(round(255 * frame)),)
    return shade


def sword(x, y):
    blade = max(abs(x) - 0.07, abs(y - 0.15) - 0.6)
    guard = box(x, y, 0.0, -0.48, 0.32, 0.05)
    grip = box(x, y, 0.0, -0.65, 0.05, 0.14)
    return min(blade, guard, grip)


def bow(x, y):
    arc = abs(math.hypot(x + 0.55, y) - 0.85) - 0.05
    arc = max(arc, x + 0.55 - 0.85, -x - 0.1)
    string = max(abs(x - 0.05) - 0.02, abs(y) - 0.62)
    return min(max(arc, abs(y) - 0.62), string)


def spear(x, y):
    shaft = max(abs(x) - 0.04, abs(y + 0.1) - 0.75)
    head = max(abs(x) - 0.15 * (0.85 - y) / 0.3, y - 0.85, 0.55 - y)
    return min(shaft, head)


def shield_glyph(x, y):
    return shield_outline(x / 0.7, y / 0.7) * 0.7


def soldiers(x, y):
    return min(sword(x * 1.4 + 0.45, y * 1.4), shield_glyph(x - 0.3, y))


def archers(x, y):
    return min(bow(x * 1.3 + 0.3, y * 1.3), max(abs(x - 0.45) - 0.03, abs(y) - 0.6))


def attack(x, y):
    return max(abs(y) - 0.5 * (0.6 - x) / 1.2, x - 0.6, -0.6 - x)


def hold(x, y):
    return min(box(x, y, -0.25, 0.0, 0.1, 0.55), box(x, y, 0.25, 0.0, 0.1, 0.55))


def runner(x, y):
    """Two chevrons pointing right."""
    def chevron(cx):
        return max(abs(abs(y) - (cx + 0.3 - x)) - 0.1, x - cx - 0.3, cx - 0.25 - x)
    return min(chevron(-0.35), chevron(0.2))


def resting(x, y):
    return box(x, y, 0.0, -0.3, 0.6, 0.12)


def skull(x, y):
    head = disc(x, y, 0.0, 0.15, 0.5)
    jaw = box(x, y, 0.0, -0.4, 0.25, 0.15)
    eyes = min(disc(x, y, -0.2, 0.2, 0.13), disc(x, y, 0.2, 0.2, 0.13))
    return max(min(head, jaw), -eyes)


def dots(points):
    def glyph(x, y):
        return min(disc(x, y, px, py, 0.12) for px, py in points)
    return glyph


BOX_DOTS = [(-0.4, 0.4), (0.0, 0.4), (0.4, 0.4), (-0.4, -0.1), (0.0, -0.1), (0.4, -0.1)]
CIRCLE_DOTS = [(0.55 * math.cos(a * math.pi / 4), 0.55 * math.sin(a * math.pi / 4)) for a in range(8)]
TRIANGLE_DOTS = [(0.0, 0.5), (-0.25, 0.1), (0.25, 0.1), (-0.5, -0.3), (0.0, -0.3), (0.5, -0.3)]
CHAOTIC_DOTS = [(-0.5, 0.35), (0.1, 0.55), (0.45, 0.15), (-0.15, -0.05), (-0.45, -0.45), (0.3, -0.4)]


def panel_background(x, y):
    frame = coverage(box(x, y, 0.0, 0.0, 0.98, 0.98), 0.02)
    inner = coverage(box(x, y, 0.0, 0.0, 0.92, 0.92), 0.02)
    return over((120, 100, 60), (30, 26, 20), inner) + (int(round(200 * frame)),)


def main():
    write_tga("textures/emblems/SideNeutral.tga", 64, emblem((150, 150, 150), (230, 230, 230), neutral))
    write_tga("textures/emblems/tarnwick.tga", 64, emblem((32, 64, 192), (240, 220, 120), tower))
    write_tga("textures/emblems/raiders.tga", 64, emblem((192, 32, 32), (240, 240, 240), crossed_blades))
    write_tga("ui/default/squadrons/icons/soldiers.tga", 32, icon((90, 70, 50), soldiers))
    write_tga("ui/default/squadrons/icons/archers.tga", 32, icon((60, 80, 50), archers))
    write_tga("ui/default/squadrons/weapons/sword.tga", 32, icon((70, 60, 60), sword))
    write_tga("ui/default/squadrons/weapons/bow.tga", 32, icon((70, 60, 60), bow))
    write_tga("ui/default/squadrons/weapons/spear.tga", 32, icon((70, 60, 60), spear))
    write_tga("ui/default/squadrons/order_attack.tga", 32, icon((110, 40, 30), attack))
    write_tga("ui/default/squadrons/order_hold.tga", 32, icon((40, 60, 110), hold))
    write_tga("ui/default/squadrons/orders_background.tga", 32, panel_background)
    write_tga("ui/default/squadrons/state_fighting.tga", 32, icon((130, 40, 30), crossed_blades))
    write_tga("ui/default/squadrons/state_running.tga", 32, icon((40, 100, 50), runner))
    write_tga("ui/default/squadrons/state_idle.tga", 32, icon((70, 70, 90), resting))
    write_tga("ui/default/squadrons/dead.tga", 32, icon((20, 20, 20), skull))
    write_tga("ui/default/squadrons/formator_box.tga", 32, icon((60, 60, 70), dots(BOX_DOTS)))
    write_tga("ui/default/squadrons/formator_circle.tga", 32, icon((60, 60, 70), dots(CIRCLE_DOTS)))
    write_tga("ui/default/squadrons/formator_triangle.tga", 32, icon((60, 60, 70), dots(TRIANGLE_DOTS)))
    write_tga("ui/default/squadrons/formator_caotic.tga", 32, icon((60, 60, 70), dots(CHAOTIC_DOTS)))


if __name__ == "__main__":
    main()
