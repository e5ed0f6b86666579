// What scripts do with a unit's magic: its shield, the spells its model
// knows, and what its weapon controller aims at.
#include <memory>
#include <string>

#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"
#include "game/combat/MagicManager.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedMagicSphere.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "scripting/UnitBindings.h"

namespace {

// A new shield ends the unit's earlier ones first.
void setMagicShield(CUnitInstance& unit, float scale, float duration, const std::string& particles)
{
    CGame* game = CGame::instance();
    CSequencer* sequencer = game ? game->getSequencer() : nullptr;
    if (!sequencer)
        return;
    sequencer->removeActionsMatching(CTimedAction::REMOVE_MAGIC_SHIELD, unit.get_net_id());
    sequencer->addAction(
        std::make_unique<CTimedMagicSphere>(unit, scale, particles, CEngine::instance()->getParticles()), duration, 0.0f);
}

TPoint getTargetPoint(CUnitInstance& unit)
{
    const CWeaponController* controller = unit.getWeaponController();
    return controller ? controller->getTargetPoint() : TPoint();
}

// A target that is not a unit is none.
CUnitInstance* getTargetUnit(CUnitInstance& unit)
{
    const CWeaponController* controller = unit.getWeaponController();
    return controller ? dynamic_cast<CUnitInstance*>(controller->getTargetObject()) : nullptr;
}

VStrings getAvailableSpellsByType(CUnitInstance* unit, const std::string& type)
{
    CGame* game = CGame::instance();
    const CMagicManager* magic = game ? game->getMagicManager() : nullptr;
    return unit && magic ? magic->getAvailableSpellsByType(*unit, type) : VStrings();
}

} // namespace

void bindUnitMagic(TUnitClass& unitClass)
{
    unitClass.def(consoleWord("set_magic_shield"), &setMagicShield)
        .def(consoleWord("get_target_point"), &getTargetPoint)
        .def(consoleWord("get_target_unit"), &getTargetUnit);
}

void registerUnitMagicFunctions(lua_State* L)
{
    defineFunction(L, "get_available_spells_by_type", &getAvailableSpellsByType);
}
