#pragma once
#include <string>

#include "engine/math/NamedObject.h"

class CUnitInstance;
class CXMLAttributes;

// One spell of a model's magic table; its name is the spell's name and the
// name of the global Lua function that makes its effect, called with the
// caster. The caster plays the named animation; a player chooses the spell
// by entering its key sequence ("up-down-left").
class CSpellDef : public CNamedObject {
public:
    std::string animation_name;
    std::string keys;
    float mana_cost = 0.0f;
    bool keeps_camera_aligned = false;
    // Casting also tells the other machines where the caster aims.
    bool uses_target_point = false;
    int level_required = 0;
    // A free classification that scripts list spells by.
    std::string type;
    float bots_recovery_time = 0.0f;
    // Scales the wizard's charging time; kept within 0..1.
    float invocation_time_multiplier = 1.0f;
    float min_radius = -1.0f;
    float max_radius = -1.0f;

    // Every field from a "spell" element, the radii only when it gives them.
    void read(const CXMLAttributes& attributes);

    // The spell's Lua function, "name(get_unit_by_id(id))", is queued for the
    // start of the next frame (never run inside the unit update). Except on a
    // network client, the caster's aim (message 51, with uses_target_point)
    // and the statement (message 80) go to every machine and, with
    // `checkMana`, the caster pays the cost. False, with nothing done, when
    // `checkMana` is set and the caster lacks the mana.
    bool cast(CUnitInstance& unit, bool checkMana) const;

    // The statement that runs the spell for the caster.
    std::string makeStatement(const CUnitInstance& unit) const;
};
