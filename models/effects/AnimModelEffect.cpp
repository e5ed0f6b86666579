/*
 * Reads a named look and, on firing, hands it to the sequencer as a timed action on the unit.
 * Neither step uses the shared attributes or the gate, so `onlyplayer` and `in_vehicle` have no
 * effect here.
 */
#include "models/effects/AnimModelEffect.h"

#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedUnitEffect.h"

int CAnimModelEffect::findEffectType(const std::string& text)
{
    // The position is the type handed to CTimedUnitEffect, "darken" giving 1, so reordering the
    // names would change the looks.
    static const char* const names[] = {"invisible", "darken", "additive", "normal"};
    for (int type = 0; type < int(sizeof(names) / sizeof(names[0])); ++type)
        if (text == names[type])
            return type;
    return -1;
}

void CAnimModelEffect::fire(CUnitInstance& unit, const THitRecord* /*hit*/)
{
    const CGame* game = CGame::instance();
    const CArmyManager* army = game ? game->getArmyManager() : nullptr;
    CSequencer* sequencer = runningSequencer();
    // The look holds the unit for as long as it lasts: only a unit the army
    // keeps is given one.
    CUnitInstance* kept = army ? army->getUnit(unit.get_net_id()) : nullptr;
    // The unit comes from the army by its net id and may be null; without it or a sequencer no
    // action is allocated.
    if (kept && sequencer)
        sequencer->addAction(new CTimedUnitEffect(kept, meshIndex, textureIndex, effectType, true), 0.0f, 0.0f);
}

bool CAnimModelEffect::read(const CXMLAttributes& attributes, const CCoreModel& /*character*/)
{
    meshIndex = attributes.getInt("mesh_index", -1);
    textureIndex = attributes.getInt("texture_index", -1);
    // A missing attribute reads as "none", which is not among the names, so the cue is skipped
    // with the warning.
    const std::string text = attributes.getString("effect_type", "none");
    effectType = findEffectType(text);
    if (effectType < 0) {
        logWarning("The model effect '%s' doesn't exists", text.c_str());
        return false;
    }
    return true;
}
