#!/usr/bin/env python3
"""Writes the sample particle effects: data/effects/bmp/*.tga (the sprite
sheets), the group_particles definitions data/effects/*.xml and the
particle-systems list data/effects/particle_systems.xml that levels include.

Every picture is drawn from a fixed seed (value noise over soft shapes), so
the output is the same on every run. Textures are uncompressed 32-bit TGA,
rows stored bottom first; colours are kept light and shaped by alpha, as the
particles tint them with their colour keys. Run from anywhere; the output is
committed.
"""
import math
import os
import struct

from tiled_noise import fractal

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "effects")


# ---------------------------------------------------------------- pictures



def clamp(value):
    return max(0.0, min(1.0, value))


def smoothstep(edge0, edge1, x):
    t = clamp((x - edge0) / (edge1 - edge0))
    return t * t * (3 - 2 * t)


def write_tga(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) floats 0..1, y from the top."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    data = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            data += bytes((int(round(clamp(b) * 255)), int(round(clamp(g) * 255)),
                           int(round(clamp(r) * 255)), int(round(clamp(a) * 255))))
    path = os.path.join(ROOT, "bmp", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(header + bytes(data))


def sheet(cell, columns, rows, draw):
    """A sprite sheet: draw(frame, u, v) for u, v in 0..1 across each cell."""
    def pixel(x, y):
        frame = (y // cell) * columns + x // cell
        return draw(frame, (x % cell + 0.5) / cell, (y % cell + 0.5) / cell)
    return cell * columns, cell * rows, pixel


def smoke_puff(frame, u, v):
    # A billowing puff: a soft disc broken up by noise, lighter on its upper
    # side, with a ragged edge that differs from frame to frame.
    noise = SMOKE_NOISE[frame]
    dx, dy = u - 0.5, v - 0.5
    r = math.sqrt(dx * dx + dy * dy) * 2.0
    detail = noise(u, v)
    edge = smoothstep(1.0, 0.35, r + (detail - 0.5) * 0.7)
    density = edge * (0.55 + 0.45 * detail)
    shade = 0.72 + 0.22 * (0.5 - dy) + 0.12 * (detail - 0.5)
    return shade, shade, shade * 1.02, density


def flame_tongue(frame, u, v):
    # A tongue of flame: round at its base, narrowing and flickering toward
    # the tip; a yellow-white heart low in the middle, orange body, a red
    # fringe, and soft edges all round.
    noise = FLAME_NOISE[frame]
    height = 1.0 - v
    sway = (noise(0.3, v * 0.8) - 0.5) * 0.35 * height * height
    width = 0.34 * (1.0 - height) ** 0.9 * smoothstep(-0.1, 0.2, height) + 0.015
    dx = abs(u - 0.5 - sway) / width
    flicker = noise(u * 1.5, v * 1.5 + frame * 0.25)
    body = smoothstep(1.0, 0.25, dx + (flicker - 0.5) * 0.5) * smoothstep(0.0, 0.12, height)
    body *= smoothstep(0.95, 0.5, height + (flicker - 0.5) * 0.35)
    heat = clamp(body * (1.0 - height) * 1.4 * (1.0 - 0.6 * dx))
    r = 1.0
    g = 0.35 + 0.6 * heat
    b = 0.08 + 0.75 * heat ** 2.5
    return r, g, b, clamp(body * (0.55 + 0.45 * (1.0 - height)))


def spark(u, v):
    dx, dy = u - 0.5, v - 0.5
    r = math.sqrt(dx * dx + dy * dy) * 2.0
    core = smoothstep(0.35, 0.0, r)
    glow = smoothstep(1.0, 0.0, r) ** 2.5
    return 1.0, 0.85 + 0.15 * core, 0.45 + 0.55 * core, clamp(core + glow * 0.6)


def dust(frame, u, v):
    noise = DUST_NOISE[frame]
    dx, dy = u - 0.5, v - 0.5
    r = math.sqrt(dx * dx + dy * dy) * 2.0
    detail = noise(u, v)
    density = smoothstep(1.0, 0.2, r + (detail - 0.5) * 0.8) * (0.4 + 0.6 * detail)
    return 0.78 + 0.1 * detail, 0.68 + 0.08 * detail, 0.52 + 0.05 * detail, density * 0.9


LEAF_COLOURS = [(0.85, 0.45, 0.12), (0.75, 0.22, 0.08), (0.88, 0.7, 0.2), (0.45, 0.55, 0.15)]


def leaf(frame, u, v):
    # A leaf: a pointed oval with a darker midrib and veins, and a short stem.
    red, green, blue = LEAF_COLOURS[frame]
    x, y = (u - 0.5) * 2.0, (v - 0.5) * 2.0
    along = -y
    halfwidth = 0.55 * math.sqrt(max(0.0, 1.0 - along * along)) * (1.0 - 0.25 * along)
    inside = smoothstep(0.04, -0.04, abs(x) - halfwidth) * smoothstep(0.95, 0.85, abs(along))
    stem = smoothstep(0.05, 0.02, abs(x)) * (1.0 if 0.8 < y < 1.0 else 0.0)
    vein = smoothstep(0.04, 0.0, abs(x)) + 0.5 * smoothstep(0.05, 0.0, abs(abs(x) * 0.8 - (along + 1.0) * 0.25 % 0.3))
    shade = (0.75 + 0.25 * LEAF_NOISE(u, v)) * (1.0 - 0.3 * clamp(vein))
    alpha = clamp(inside + stem)
    return red * shade, green * shade, blue * shade, alpha


def blood(u, v):
    # A drop with a bright highlight, dark red.
    dx, dy = u - 0.5, (v - 0.55) * 1.2
    r = math.sqrt(dx * dx + dy * dy) * 2.0
    body = smoothstep(1.0, 0.7, r + 0.15 * (BLOOD_NOISE(u, v) - 0.5))
    light = smoothstep(0.25, 0.0, math.hypot(u - 0.42, v - 0.4) * 2.0)
    return 0.5 + 0.4 * light, 0.02 + 0.3 * light, 0.03 + 0.3 * light, body


def magic_ring(u, v):
    # A glowing ring with a softer halo and faint rays, blue to violet.
    dx, dy = u - 0.5, v - 0.5
    r = math.sqrt(dx * dx + dy * dy) * 2.0
    angle = math.atan2(dy, dx)
    ring = math.exp(-((r - 0.7) / 0.08) ** 2)
    halo = math.exp(-((r - 0.6) / 0.3) ** 2) * 0.35
    rays = (0.5 + 0.5 * math.cos(angle * 12.0)) * smoothstep(1.0, 0.2, r) * 0.25
    strength = clamp(ring + halo + rays)
    return 0.55 + 0.45 * ring, 0.45 + 0.35 * ring, 1.0, strength


def heat_wave(u, v):
    # The distortion map: red and green push the scene behind outward from
    # the centre in a ripple (0.5 = no offset); alpha fades the bend out
    # toward the rim.
    dx, dy = u - 0.5, v - 0.5
    r = math.sqrt(dx * dx + dy * dy) * 2.0
    push = math.sin(r * math.pi * 2.5) * smoothstep(1.0, 0.3, r) * (0.8 + 0.4 * (HEAT_NOISE(u, v) - 0.5))
    nx, ny = (dx / (r * 0.5), dy / (r * 0.5)) if r > 1e-6 else (0.0, 0.0)
    return 0.5 + 0.5 * push * nx, 0.5 + 0.5 * push * ny, 0.5, smoothstep(1.0, 0.5, r)


SMOKE_NOISE = [fractal(100 + n * 7) for n in range(4)]
FLAME_NOISE = [fractal(200 + n * 7, 3, 3) for n in range(4)]
DUST_NOISE = [fractal(300 + n * 7) for n in range(4)]
LEAF_NOISE = fractal(400, 3, 8)
BLOOD_NOISE = fractal(500, 2, 4)
HEAT_NOISE = fractal(600, 2, 4)


def write_pictures():
    write_tga("smoke.tga", *sheet(128, 2, 2, smoke_puff))
    write_tga("flame.tga", *sheet(64, 2, 2, flame_tongue))
    write_tga("spark.tga", 32, 32, lambda x, y: spark((x + 0.5) / 32, (y + 0.5) / 32))
    write_tga("dust.tga", *sheet(64, 2, 2, dust))
    write_tga("leaf.tga", *sheet(32, 2, 2, leaf))
    write_tga("blood.tga", 32, 32, lambda x, y: blood((x + 0.5) / 32, (y + 0.5) / 32))
    write_tga("magic_ring.tga", 128, 128, lambda x, y: magic_ring((x + 0.5) / 128, (y + 0.5) / 128))
    write_tga("heat_wave.tga", 64, 64, lambda x, y: heat_wave((x + 0.5) / 64, (y + 0.5) / 64))


# ------------------------------------------------------------- definitions

def group(attributes, keys, textures):
    """One particles element: attributes (ordered pairs), key elements and textures."""
    text = "\t<particles"
    for name, value in attributes:
        text += ' %s="%s"' % (name, value)
    text += ">\n"
    for element, values in keys:
        text += "\t\t<%s %s/>\n" % (element, " ".join('%s="%s"' % pair for pair in values))
    for texture in textures:
        text += '\t\t<texture filename="%s"/>\n' % texture
    return text + "\t</particles>\n"


def sizes(*pairs):
    return [("size", (("time", t), ("value", s))) for t, s in pairs]


def speeds(*pairs):
    return [("velocity", (("time", t), ("value", s))) for t, s in pairs]


def colours(*pairs):
    return [("color", (("time", t), ("rgba", c))) for t, c in pairs]


def directions(*pairs):
    return [("direction", (("time", t), ("value", d))) for t, d in pairs]


def flames(name, count, radius, scale):
    return group([("name", name), ("count", count), ("life", 700), ("life_var", 300), ("random", 35),
                  ("direction", "0 1 0"), ("range_angle", 16), ("emitter_radius", radius), ("effect", 1),
                  ("spin", 0), ("spin_var", 40), ("velocity_var", 0.4), ("size_var", 0.2 * scale),
                  ("texture_spritesX", 2), ("texture_spritesY", 2), ("texture_change_vel", 120),
                  ("textures_random", 1), ("affected_by_terrain_color", 0)],
                 speeds((0, 0.8), (1, 1.8)) + sizes((0, 0.7 * scale), (0.6, 0.55 * scale), (1, 0.15 * scale)) +
                 colours((0, "1 0.9 0.7 0"), (0.15, "1 0.85 0.6 1"), (0.7, "1 0.55 0.25 0.8"),
                         (1, "0.9 0.25 0.1 0")),
                 ["flame.tga"])


def smoke(name, count, life, random, rise, wind, start, end, opacity, delay=0):
    return group([("name", name), ("count", count), ("life", life), ("life_var", life // 3), ("random", random),
                  ("time_generate", delay), ("direction", "0 1 0"), ("range_angle", 12), ("emitter_radius", 0.2),
                  ("initial_pos_var", "0 %g 0" % rise), ("effect", 2), ("spin", 15), ("spin_var", 30),
                  ("velocity_var", 0.3), ("size_var", 0.4), ("texture_spritesX", 2), ("texture_spritesY", 2)],
                 speeds((0, 0.9), (1, 0.5)) + directions((0, "0 1 0"), (0.5, wind), (1, wind)) +
                 sizes((0, start), (1, end)) +
                 colours((0, "0.35 0.33 0.32 0"), (0.12, "0.4 0.38 0.36 %g" % opacity),
                         (0.6, "0.6 0.6 0.6 %g" % (opacity * 0.6)), (1, "0.75 0.75 0.75 0")),
                 ["smoke.tga"])


def sparks(name, count, random, life, speed, spread, cicly=1):
    return group([("name", name), ("count", count), ("life", life), ("life_var", life // 2), ("random", random),
                  ("cicly", cicly), ("direction", "0 1 0"), ("range_angle", spread), ("emitter_radius", 0.2),
                  ("effect", 1), ("weight", 2.5), ("velocity_var", speed * 0.6), ("size_var", 0.04),
                  ("direction_orientation", 0), ("affected_by_terrain_color", 0)],
                 speeds((0, speed)) + sizes((0, 0.09), (1, 0.05)) +
                 colours((0, "1 0.95 0.6 1"), (0.5, "1 0.6 0.2 1"), (1, "0.8 0.2 0.05 0")),
                 ["spark.tga"])


DEFINITIONS = {
    "camp_fire": [flames("fire_flames", 32, 0.45, 1.8),
                  smoke("fire_smoke", 36, 4500, 140, 1.2, "0.35 1 0.1", 0.7, 3.2, 0.45, 400),
                  sparks("fire_sparks", 14, 180, 1400, 2.2, 30)],
    "chimney_smoke": [smoke("chimney_smoke", 40, 6500, 170, 0.2, "0.45 1 0.15", 1.0, 5.5, 0.55)],
    "torch": [flames("torch_flames", 10, 0.06, 0.45),
              smoke("torch_smoke", 10, 1800, 180, 0.4, "0.2 1 0", 0.2, 0.9, 0.25, 200)],
    "dust_cloud": [group([("name", "dust_cloud"), ("count", 12), ("life", 1600), ("life_var", 500), ("random", 60),
                          ("cicly", 0), ("type", 1), ("direction", "0 0.3 0"), ("emitter_radius", 0.3),
                          ("effect", 2), ("spin", 10), ("spin_var", 40), ("size_var", 0.3), ("weight", -0.2),
                          ("texture_spritesX", 2), ("texture_spritesY", 2)],
                         speeds((0, 0.9), (1, 0.1)) + sizes((0, 0.5), (1, 2.2)) +
                         colours((0, "0.7 0.6 0.45 0.5"), (1, "0.75 0.68 0.55 0")),
                         ["dust.tga"])],
    "hit_sparks": [sparks("hit_sparks", 20, 0, 450, 4.5, 140, 0)],
    "hit_blood": [group([("name", "hit_blood"), ("count", 14), ("life", 700), ("life_var", 300), ("random", 0),
                         ("cicly", 0), ("direction", "0 1 0"), ("range_angle", 110), ("effect", 2),
                         ("weight", 9.8), ("velocity_var", 1.5), ("size_var", 0.05)],
                        speeds((0, 2.5)) + sizes((0, 0.12), (1, 0.08)) +
                        colours((0, "0.6 0.05 0.05 1"), (1, "0.35 0.02 0.02 0")),
                        ["blood.tga"])],
    "magic_burst": [group([("name", "burst_ring"), ("count", 1), ("life", 800), ("cicly", 0), ("effect", 1),
                           ("affected_by_terrain_color", 0), ("initial_pos_var", "0 1 0")],
                          speeds((0, 0)) + sizes((0, 0.5), (1, 5)) +
                          colours((0, "0.6 0.5 1 1"), (1, "0.4 0.3 1 0")),
                          ["magic_ring.tga"]),
                    group([("name", "burst_sparkles"), ("count", 40), ("life", 1000), ("life_var", 400),
                           ("cicly", 0), ("direction", "0 1 0"), ("range_angle", 170), ("effect", 1),
                           ("weight", 1), ("velocity_var", 2), ("affected_by_terrain_color", 0),
                           ("initial_pos_var", "0 1 0")],
                          speeds((0, 3), (1, 0.5)) + sizes((0, 0.15), (1, 0.05)) +
                          colours((0, "0.8 0.8 1 1"), (1, "0.5 0.3 1 0")),
                          ["spark.tga"]),
                    group([("name", "burst_heat"), ("count", 2), ("life", 900), ("random", 150), ("cicly", 0),
                           ("effect", 2), ("shader", "heat"), ("initial_pos_var", "0 1 0")],
                          speeds((0, 0)) + sizes((0, 1), (1, 7)) +
                          colours((0, "1 1 1 1"), (1, "1 1 1 0")),
                          ["heat_wave.tga"])],
    "falling_leaves": [group([("name", "falling_leaves"), ("count", 24), ("life", 8000), ("life_var", 2000),
                              ("random", 350), ("direction", "0 -1 0"), ("emitter_radius", 5),
                              ("initial_pos_var", "0 7 0"), ("effect", 2), ("spin", 90), ("spin_var", 160),
                              ("velocity_var", 0.3), ("size_var", 0.1), ("texture_spritesX", 2),
                              ("texture_spritesY", 2)],
                             speeds((0, 0.8)) +
                             directions((0.25, "0.6 -1 0.2"), (0.5, "-0.5 -1 -0.1"), (0.75, "0.4 -1 -0.3"),
                                        (1, "-0.2 -1 0.2")) +
                             sizes((0, 0.3)) +
                             colours((0, "1 1 1 0"), (0.05, "1 1 1 1"), (0.9, "1 1 1 1"), (1, "1 1 1 0")),
                             ["leaf.tga"])],
    # A caster's hand glowing while a spell is cast: a steady glow and a few
    # motes drifting up, on the hand's bone.
    "spell_glow": [group([("name", "spell_glow"), ("count", 3), ("life", 350), ("life_var", 100), ("random", 60),
                          ("effect", 1), ("spin", 0), ("spin_var", 90), ("size_var", 0.1),
                          ("affected_by_terrain_color", 0)],
                         speeds((0, 0)) + sizes((0, 0.2), (0.4, 0.45), (1, 0.3)) +
                         colours((0, "0.5 1 0.7 0"), (0.3, "0.45 1 0.65 0.9"), (1, "0.3 0.8 1 0")),
                         ["spark.tga"]),
                   group([("name", "spell_motes"), ("count", 12), ("life", 900), ("life_var", 300), ("random", 50),
                          ("direction", "0 1 0"), ("range_angle", 60), ("emitter_radius", 0.1), ("effect", 1),
                          ("velocity_var", 0.3), ("size_var", 0.03), ("affected_by_terrain_color", 0)],
                         speeds((0, 0.6), (1, 0.2)) + sizes((0, 0.08), (1, 0.03)) +
                         colours((0, "0.6 1 0.8 1"), (1, "0.3 0.7 1 0")),
                         ["spark.tga"])],
    # A druid calling on his spell: green motes rising round him from the
    # ground, like the sparks of a fire of leaves.
    "druid_invocation": [group([("name", "druid_invocation"), ("count", 24), ("life", 1100), ("life_var", 300),
                                ("random", 40), ("direction", "0 1 0"), ("range_angle", 20), ("emitter_radius", 0.8),
                                ("effect", 1), ("velocity_var", 0.3), ("size_var", 0.05),
                                ("affected_by_terrain_color", 0)],
                               speeds((0, 0.9), (1, 0.3)) + sizes((0, 0.12), (1, 0.05)) +
                               colours((0, "0.55 0.9 0.35 0"), (0.2, "0.6 1 0.4 0.9"), (1, "0.8 0.9 0.3 0")),
                               ["spark.tga"])],
    # The menus' mouse pointer, drawn in screen units: a bright spark with a
    # short trail of embers left where the pointer passed. The spark's bright
    # core is about 2% of the screen's width across (some 14 pixels on a
    # 640-pixel window), as large as a system pointer.
    "ui_mouse1": [group([("name", "ui_mouse1_spark"), ("count", 2), ("life", 300), ("life_var", 50), ("random", 30),
                         ("effect", 1), ("spin", 0), ("spin_var", 90), ("size_var", 0.004),
                         ("affected_by_terrain_color", 0)],
                        speeds((0, 0)) + sizes((0, 0.036), (0.5, 0.046), (1, 0.036)) +
                        colours((0, "1 0.9 0.6 0"), (0.2, "1 0.85 0.5 1"), (1, "1 0.7 0.3 0")),
                        ["spark.tga"]),
                  group([("name", "ui_mouse1_embers"), ("count", 10), ("life", 600), ("life_var", 150),
                         ("random", 40), ("direction", "0 -1 0"), ("range_angle", 40), ("effect", 1),
                         ("velocity_var", 0.01), ("size_var", 0.003), ("affected_by_terrain_color", 0)],
                        speeds((0, 0.03), (1, 0.01)) + sizes((0, 0.014), (1, 0.005)) +
                        colours((0, "1 0.8 0.4 0.9"), (1, "0.9 0.4 0.1 0")),
                        ["spark.tga"])],
    # A boulder of the demo's opening dropping into the lane: one solid rock
    # mesh that falls from rest under its weight and is gone as it lands,
    # where the level leaves a rock of its own to crumble away. Its weight
    # makes a fall of 12 m last the particle's second.
    "falling_boulder": [group([("name", "falling_boulder"), ("count", 1), ("life", 1000), ("cicly", 0),
                               ("direction", "0 -1 0"), ("effect", 0), ("weight", 24),
                               ("mesh", "data/staticmeshes/common/boulder.imesh"), ("m_h_orientation", 1)],
                              speeds((0, 0)) + sizes((0, 6)) + colours((0, "1 1 1 1")),
                              [])],
    # Simple systems: ground billboards launched in bursts (footsteps, a fall).
    "footstep_dust": [group([("name", "footstep_dust"), ("count", 256), ("life", 1200), ("life_var", 1),
                             ("type_particle", 2), ("emitter_radius", 0.3), ("effect", 2), ("size_var", 0.4),
                             ("texture_spritesX", 2), ("texture_spritesY", 2)],
                            speeds((0, 0)) + sizes((0, 0.6)) +
                            colours((0, "0.65 0.55 0.42 0.55"), (0, "0.6 0.52 0.4 0.45")),
                            ["dust.tga"])],
    "dust_burst": [group([("name", "dust_burst"), ("count", 64), ("life", 2500), ("life_var", 7),
                          ("type_particle", 2), ("emitter_radius", 2.5), ("effect", 2), ("size_var", 1.5),
                          ("texture_spritesX", 2), ("texture_spritesY", 2)],
                         speeds((0, 0)) + sizes((0, 1.5)) +
                         colours((0, "0.62 0.54 0.42 0.7"), (0, "0.55 0.48 0.38 0.6")),
                         ["dust.tga"])],
}

SIMPLE = {"footstep_dust", "dust_burst"}


def write_definitions():
    for name, groups in DEFINITIONS.items():
        with open(os.path.join(ROOT, name + ".xml"), "w", newline="\n") as out:
            out.write('<?xml version="1.0" encoding="iso-8859-1"?>\n<group_particles>\n')
            out.write("".join(groups))
            out.write("</group_particles>\n")
    with open(os.path.join(ROOT, "particle_systems.xml"), "w", newline="\n") as out:
        out.write('<?xml version="1.0" encoding="iso-8859-1"?>\n')
        out.write("<!-- The particle systems of the sample levels; made by tools/make_particle_effects.py. -->\n")
        out.write("<particle_systems>\n")
        for name in DEFINITIONS:
            simple = ' simple="1"' if name in SIMPLE else ""
            out.write('\t<particle_system name="%s" filename="data/effects/%s.xml"%s/>\n' % (name, name, simple))
        out.write("</particle_systems>\n")


def main():
    write_pictures()
    write_definitions()


if __name__ == "__main__":
    main()
