#!/usr/bin/env python3
"""Writes the sample characters' animation effects:
data/geometry/characters/<model>/anim_effects.xml, read beside each model's
definition when the model is first loaded.

The people raise dust and their footsteps are heard as they walk and run,
sparks fly and a blow sounds when it hurts them or is blocked (on the
militia's shields, blade on blade for the others), they cry out and a puff
of dust rises where they fall; the archers' bows twang as they loose; the
casters' hands glow and their spells sound while they cast; the horse raises
dust under its hooves and they drum on the ground. The particle systems are
those of data/effects (see make_particle_effects.py), the sounds those of
data/sounds/sounds.xml (see tools/soundgen). Sounds are played where the unit
stands (positional), so only those near the camera are heard. Footsteps and
hooves take their variant by foot rather than at random: they play many times
a second and need no draw. Run from anywhere; the output is committed.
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


def sound(name, index=-1):
    """A sound heard where the unit stands; index -1 picks a variant at random."""
    return element("sound", name=name, index=index, positional=1)


def steps(behaviour, ratios_and_bones, scale, tread, first_variant):
    """Dust and a tread under each foot; each foot has its own variant."""
    lines = []
    for foot, (ratio, bone) in enumerate(ratios_and_bones):
        lines += keyed("behaviour", behaviour, ratio, [footstep(bone, scale), sound(tread, first_variant + foot)])
    return lines


def person(block_sound, casting=None, shooting=False):
    feet = [(0.25, "Bip01 R Foot"), (0.75, "Bip01 L Foot")]
    # Running and walking treads differ, so the four footstep variants
    # are shared out between them.
    lines = steps("long_distance", feet, 1, "footstep", 0) + steps("aproximation", feet, 0.6, "footstep", 2)
    lines += event("hurt", [element("particles", name="hit_sparks"), sound("hit_flesh")])
    lines += event("weapon_collision", [element("particles", name="hit_sparks", scale=1.5), sound(block_sound)])
    lines += event("dead", [element("particles", name="dust_burst", simple=1, timein=0.9), sound("death_cry")])
    if shooting:
        # The string is let go as the release begins.
        lines += keyed("animation", "release", 0.02, [sound("bow_release")])
    if casting:
        animations, hand = casting
        lines += shared([("animation", name, 0.2) for name in animations],
                        [element("particles", name="spell_glow", bone=hand, timein=0.8), sound("spell_cast")])
        lines += event("spell_failed", [element("particles", name="dust_cloud", scale=0.5)])
        lines += event("not_enough_mana", [sound("spell_fizzle", 0)])
    return lines


def horse():
    hooves = [(0.1, "Bip01 FL Foot"), (0.35, "Bip01 BR Foot"), (0.6, "Bip01 FR Foot"), (0.85, "Bip01 BL Foot")]
    lines = steps("long_distance", hooves, 1.4, "hoof", 0) + steps("aproximation", hooves, 0.8, "hoof", 0)
    lines += event("hurt", [element("particles", name="hit_sparks", scale=1.5), sound("hit_flesh")])
    lines += event("dead", [element("particles", name="dust_burst", simple=1, timein=1.2, scale=1.5)])
    return lines


CHARACTERS = {
    # The militia's swordsmen carry shields; the others parry with what
    # they hold.
    "militia": person("shield_block"),
    "archer": person("blade_clash", shooting=True),
    "druid": person("blade_clash", (["cast_high", "cast_low", "cast_ground"], "Bip01 R Hand")),
    "hedge_witch": person("blade_clash", (["cast_point"], "Bip01 L Hand")),
    "wizard": person("blade_clash", (["invoke", "cast_high", "cast_low", "cast_ground"], "Bip01 R Hand")),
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
