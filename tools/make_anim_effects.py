#!/usr/bin/env python3
"""Writes the sample characters' animation effects:
data/geometry/characters/<model>/anim_effects.xml, read beside each model's
definition when the model is first loaded.

The people raise dust under their feet as they walk and run, sparks and a
sound when a blow hurts them or is blocked, and a puff of dust where they
fall; the casters' hands glow while they cast; the horse raises dust under
its hooves. The particle systems are those of data/effects (see
make_particle_effects.py). Run from anywhere; the output is committed.
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "geometry", "characters")


def element(tag, **attributes):
    text = " ".join('%s="%s"' % (key, value) for key, value in attributes.items())
    return "<%s %s/>" % (tag, text)


def keyed(kind, name, ratio, cues):
    """A key element holding its cues."""
    lines = ['\t\t<%s name="%s" ratio="%g">' % (kind, name, ratio)]
    lines += ["\t\t\t" + cue for cue in cues]
    return lines + ["\t\t</%s>" % kind]


def event(name, cues):
    return ['\t\t<event name="%s">' % name] + ["\t\t\t" + cue for cue in cues] + ["\t\t</event>"]


def shared(keys, cues):
    """A group: every key fires the same cues."""
    lines = ["\t\t<group>"]
    lines += ['\t\t\t<%s name="%s" ratio="%g"/>' % key for key in keys]
    lines += ["\t\t\t" + cue for cue in cues]
    return lines + ["\t\t</group>"]


def footstep(bone, scale):
    return element("particles", name="footstep_dust", bone=bone, simple=1, scale=scale)


def steps(behaviour, ratios_and_bones, scale):
    lines = []
    for ratio, bone in ratios_and_bones:
        lines += keyed("behaviour", behaviour, ratio, [footstep(bone, scale)])
    return lines


def person(casting=None):
    feet = [(0.25, "Bip01 R Foot"), (0.75, "Bip01 L Foot")]
    lines = steps("long_distance", feet, 1) + steps("aproximation", feet, 0.6)
    lines += event("hurt", [element("particles", name="hit_sparks"),
                            element("sound", name="hit_flesh", index=-1)])
    lines += event("weapon_collision", [element("particles", name="hit_sparks", scale=1.5),
                                        element("sound", name="blade_clash", index=-1)])
    lines += event("dead", [element("particles", name="dust_burst", simple=1, timein=0.9)])
    if casting:
        animations, hand = casting
        lines += shared([("animation", name, 0.2) for name in animations],
                        [element("particles", name="spell_glow", bone=hand, timein=0.8)])
        lines += event("spell_failed", [element("particles", name="dust_cloud", scale=0.5)])
        lines += event("not_enough_mana", [element("sound", name="spell_fizzle")])
    return lines


def horse():
    hooves = [(0.1, "Bip01 FL Foot"), (0.35, "Bip01 BR Foot"), (0.6, "Bip01 FR Foot"), (0.85, "Bip01 BL Foot")]
    lines = steps("long_distance", hooves, 1.4) + steps("aproximation", hooves, 0.8)
    lines += event("hurt", [element("particles", name="hit_sparks", scale=1.5)])
    lines += event("dead", [element("particles", name="dust_burst", simple=1, timein=1.2, scale=1.5)])
    return lines


CHARACTERS = {
    "militia": person(),
    "archer": person(),
    "druid": person((["cast_high", "cast_low", "cast_ground"], "Bip01 R Hand")),
    "hedge_witch": person((["cast_point"], "Bip01 L Hand")),
    "wizard": person((["invoke", "cast_high", "cast_low", "cast_ground"], "Bip01 R Hand")),
    "horse": horse(),
}


def main():
    for name, lines in CHARACTERS.items():
        with open(os.path.join(ROOT, name, "anim_effects.xml"), "w", newline="\n") as out:
            out.write('<?xml version="1.0" encoding="iso-8859-1"?>\n')
            out.write("<!-- Written by tools/make_anim_effects.py; edit the generator, not this file. -->\n")
            out.write("<characters>\n")
            out.write('\t<character name="%s">\n' % name)
            out.write("\n".join(lines) + "\n")
            out.write("\t</character>\n</characters>\n")


if __name__ == "__main__":
    main()
