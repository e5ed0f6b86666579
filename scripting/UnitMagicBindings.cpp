// What scripts do with a unit's magic: its shield, the spells its model
// knows, what its weapon controller aims at, and a wizard's spells: which
// one it casts, at what, and where it goes after.
#include <memory>
#include <string>

#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"
#include "game/behaviour/WizardBehaviour.h"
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
    // Without a game or its sequencer nothing is removed and nothing is built, so the unit's
    // shields stay as they were.
    CGame* game = CGame::instance();
    CSequencer* sequencer = game ? game->getSequencer() : nullptr;
    if (!sequencer)
        return;
    // The match is on the kind of action and the unit's net id, so the shields of other units run
    // on.
    sequencer->removeActionsMatching(CTimedAction::REMOVE_MAGIC_SHIELD, unit.get_net_id());
    // The sequencer is handed ownership of the sphere. The duration goes to the sequencer beside
    // it, not into the sphere itself.
    sequencer->addAction(
        std::make_unique<CTimedMagicSphere>(unit, scale, particles, CEngine::instance()->getParticles()), duration, 0.0f);
}

// A unit without a weapon controller answers a default-built point, not nil, so the result alone
// does not tell a script whether the unit aims at anything.
TPoint getTargetPoint(CUnitInstance& unit)
{
    const CWeaponController* controller = unit.getWeaponController();
    return controller ? controller->getTargetPoint() : TPoint();
}

// A target that is not a unit is none.
CUnitInstance* getTargetUnit(CUnitInstance& unit)
{
    // Null comes back in three cases: no controller, no target object, or a target of another
    // class. The cast passes a null pointer through, so the second needs no test.
    const CWeaponController* controller = unit.getWeaponController();
    return controller ? dynamic_cast<CUnitInstance*>(controller->getTargetObject()) : nullptr;
}

// The unit's controller as a wizard's; null for any other kind.
CWizardBehaviour* wizardOf(CUnitInstance& unit)
{
    // A unit without a controller needs no check here, as a dynamic_cast of null gives null.
    return dynamic_cast<CWizardBehaviour*>(unit.getWeaponController());
}

// A player's unit casts what its player chooses; an empty name chooses nothing.
CWizardBehaviour* scriptedWizard(CUnitInstance& unit, const std::string& spell)
{
    // Both launch functions pass through here, so these refusals hold for either. The game is
    // tested before it is asked about the unit, and without a game nothing is cast.
    CGame* game = CGame::instance();
    if (spell.empty() || !game || game->isPlayerUnit(&unit))
        return nullptr;
    // This can still be null, for a unit whose controller is no wizard's, so callers must test the
    // result.
    return wizardOf(unit);
}

// A nil target is refused before the wizard is touched, so its earlier spell, action and target
// remain.
void launchSpellAtUnit(CUnitInstance& unit, const std::string& spell, CUnitInstance* target)
{
    CWizardBehaviour* wizard = scriptedWizard(unit, spell);
    if (!wizard || !target)
        return;
    // The position is read once, at the time of the call, and the unit itself is passed with it.
    wizard->setSpellName(spell);
    wizard->setAction(CWizardBehaviour::LAUNCH_SPELL);
    wizard->setTargetPoint(target->get_position(), target);
}

void launchSpellAtPoint(CUnitInstance& unit, const std::string& spell, const TPoint& point)
{
    CWizardBehaviour* wizard = scriptedWizard(unit, spell);
    if (!wizard)
        return;
    // The null says that no unit goes with the point. That argument is the only difference from
    // the launch at a unit.
    wizard->setSpellName(spell);
    wizard->setAction(CWizardBehaviour::LAUNCH_SPELL);
    wizard->setTargetPoint(point, nullptr);
}

// This asks wizardOf directly, so unlike the launches it also acts on a player's unit.
void closeCombat(CUnitInstance& unit)
{
    if (CWizardBehaviour* wizard = wizardOf(unit))
        wizard->setAction(CWizardBehaviour::CLOSE_COMBAT);
}

// Works through the base weapon controller, so it is not limited to wizards. It passes neither a
// spell nor a target.
void forceToLaunchSpell(CUnitInstance& unit)
{
    if (CWeaponController* controller = unit.getWeaponController())
        controller->startAttack(CBowController::SHOT);
}

// Answers false for a unit that is no wizard too, so a script that waits for true on such a unit
// waits for ever.
bool hasRecoveredFromLastSpell(CUnitInstance& unit)
{
    const CWizardBehaviour* wizard = wizardOf(unit);
    return wizard && wizard->hasRecoveredFromLastSpell();
}

void setDestinationAfterSpell(CUnitInstance& unit, const TPoint& point)
{
    if (CWizardBehaviour* wizard = wizardOf(unit))
        wizard->setDestinationAfterSpell(point);
}

// The unit is a pointer so that nil can be passed. Nil, no game or no magic manager each give an
// empty list.
VStrings getAvailableSpellsByType(CUnitInstance* unit, const std::string& type)
{
    CGame* game = CGame::instance();
    const CMagicManager* magic = game ? game->getMagicManager() : nullptr;
    return unit && magic ? magic->getAvailableSpellsByType(*unit, type) : VStrings();
}

} // namespace

// launch_spell is defined twice, and luabind picks the function by whether the last argument is a
// unit or a point.
void bindUnitMagic(TUnitClass& unitClass)
{
    unitClass.def(consoleWord("set_magic_shield"), &setMagicShield)
        .def(consoleWord("get_target_point"), &getTargetPoint)
        .def(consoleWord("get_target_unit"), &getTargetUnit)
        .def(consoleWord("launch_spell"), &launchSpellAtUnit)
        .def(consoleWord("launch_spell"), &launchSpellAtPoint)
        .def(consoleWord("force_to_launch_spell"), &forceToLaunchSpell)
        .def(consoleWord("close_combat"), &closeCombat)
        .def(consoleWord("has_recovered_from_last_spell"), &hasRecoveredFromLastSpell)
        .def(consoleWord("set_destination_after_spell"), &setDestinationAfterSpell);
}

void registerUnitMagicFunctions(lua_State* L)
{
    defineFunction(L, "get_available_spells_by_type", &getAvailableSpellsByType);
}
