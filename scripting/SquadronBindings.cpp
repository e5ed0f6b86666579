// Squadrons as scripts reach them: by name through the army manager (an
// unknown name gives nil), with the settings and counts the squadron keeps.
// The game owns every squadron; Lua only observes them.
#include <cmath>

#include "engine/support/Log.h"
#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/UnitDirector.h"
#include "net/NetSession.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

// Reassigning enemies searches as far as any field reaches.
constexpr float kWholeFieldRadius = 1000.0f;

// The silent lookup that getNamedSquadron and existsSquadron share. Null means either that there
// is no army manager or that it knows no such name; callers that must tell the two apart ask
// armies() again.
CSquadron* getSquadron(const std::string& name)
{
    const CArmyManager* army = armies();
    return army ? army->findSquadron(name) : nullptr;
}

// Saved games and other machines name squadrons too: an unknown name is
// reported, and gives nil.
CSquadron* getNamedSquadron(const std::string& name)
{
    // The warning is logged only while an army manager exists. Asking for a squadron before there
    // is one still gives nil, but says nothing about the name.
    CSquadron* squadron = getSquadron(name);
    if (!squadron && armies())
        logWarning("LuaSquadrons: Squadron '%s' is not defined", name.c_str());
    return squadron;
}

bool existsSquadron(const std::string& name)
{
    // Uses the silent lookup, so a script can test a name first without the warning that
    // get_squadron would log for an unknown one.
    return getSquadron(name) != nullptr;
}

// Collects names for both list functions. With anySide true the side is not looked at; otherwise
// it must equal the squadron's side exactly. Entries whose squadron is null are left out, so the
// list can be shorter than the manager's table, and without an army manager it is empty.
VStrings squadronNames(bool anySide, int side)
{
    VStrings names;
    if (const CArmyManager* army = armies())
        for (const auto& [name, squadron] : army->getSquadrons())
            if (squadron && (anySide || squadron->side == side))
                names.push_back(name);
    return names;
}

VStrings getAllSquadronNames()
{
    // The 0 is only a filler: anySide is true, so the side is not compared.
    return squadronNames(true, 0);
}

VStrings getSquadronNamesBySide(int side)
{
    // A side number that no squadron carries gives an empty list, not an error.
    return squadronNames(false, side);
}

// The settings scripts change by their Lua names.
void setSide(CSquadron& squadron, int side)
{
    // The field must hold the new side before noteSide is called, because that call receives only
    // the squadron and no side number. Writing the field elsewhere without the call would leave
    // the unit grid unaware of the change.
    squadron.side = side;
    // The enemy searches look for the squadron's units in its new side's cells.
    if (CArmyManager* army = CGame::instance() ? CGame::instance()->getArmyManager() : nullptr)
        army->getUnitGrid().noteSide(squadron);
}
int getSide(const CSquadron& squadron)
{
    return squadron.side;
}
void setThrowEvents(CSquadron& squadron, bool value)
{
    squadron.throwEvents = value;
}
void setIsPersecutor(CSquadron& squadron, bool value)
{
    squadron.isPersecutor = value;
}
bool isPersecutor(const CSquadron& squadron)
{
    return squadron.isPersecutor;
}
void setPursuitEnemies(CSquadron& squadron, bool value)
{
    // The Lua word set_pursuit_enemies writes canPursue, a flag separate from the isPersecutor
    // flag that set_is_persecutor writes. Changing one leaves the other as it was.
    squadron.canPursue = value;
}
void setFight(CSquadron& squadron, bool value)
{
    squadron.canFight = value;
}
void setPictureName(CSquadron& squadron, const std::string& name)
{
    squadron.pictureName = name;
}
void setWeaponPictureName(CSquadron& squadron, const std::string& name)
{
    squadron.weaponPictureName = name;
}
int getOwnerTagId(const CSquadron& squadron)
{
    return squadron.ownerTagId;
}
void setPullOverBotLimiters(CSquadron& squadron, bool value)
{
    squadron.pullOverBotLimiters = value;
}
bool mustPullOverBotLimiters(const CSquadron& squadron)
{
    return squadron.pullOverBotLimiters;
}
bool canBeRidedByPlayers(const CSquadron& squadron)
{
    return squadron.canBeRidedByPlayers;
}
void setImmortal(CSquadron& squadron, bool value)
{
    squadron.isImmortal = value;
}
bool isImmortal(const CSquadron& squadron)
{
    return squadron.isImmortal;
}

// A facing, scale or noise that is not finite would put every unit nowhere.
bool isFiniteSetting(float value, const char* method)
{
    // isfinite is false for NaN and for both infinities. A script that computes 0/0 and passes it
    // to set_formation_scale gets a warning with that method's name, and the squadron keeps its
    // former scale. Zero and negative values are finite and go through.
    if (std::isfinite(value))
        return true;
    logWarning("LuaSquadrons: %s with a value that is not finite is refused", method);
    return false;
}
void setFormationScale(CSquadron& squadron, float scale)
{
    if (isFiniteSetting(scale, "set_formation_scale"))
        squadron.set_formation_scale(scale);
}
void setFormationNoiseAmount(CSquadron& squadron, float amount)
{
    if (isFiniteSetting(amount, "set_formation_noise_amount"))
        squadron.set_formation_noise_amount(amount);
}
void setDestinationOrientation(CSquadron& squadron, float yaw)
{
    if (isFiniteSetting(yaw, "set_destination_orientation"))
        squadron.set_destination_orientation(yaw);
}

// The squadron takes over what the script gives it; nil gives it nothing.
void setFormator(CSquadron& squadron, TGiven<CFormator> formator)
{
    squadron.set_formator(formator.take());
}
// nil gives the squadron a point destination where its units stand.
void setDestinationTracker(CSquadron& squadron, TGiven<CUnitDestinationTracker> tracker)
{
    squadron.setDestinationTracker(tracker.take());
}

// Every unit but the vehicles takes the enemy whose place across the enemy
// squadron matches its own, searched as if it perceived the whole field.
void reassignEnemiesFromEnemySquadron(CSquadron& squadron)
{
    // With no enemy squadron, or no army manager, the call leaves all units as they are.
    CSquadron* enemy = squadron.getEnemySquadron();
    CArmyManager* army = CGame::instance() ? CGame::instance()->getArmyManager() : nullptr;
    if (!enemy || !army)
        return;
    // The army manager was reached through the game, so the game is known to exist here. The
    // session may still be null, which is why it is tested again before a director is installed.
    CNetSession* session = CGame::instance()->getSession();
    for (CUnitInstance* unit : squadron.getUnits()) {
        if (unit->isVehicle())
            continue;
        // A reference, so the writes below reach the unit's own perception. The search takes its
        // reach from the unit, hence the radius is widened for one call and put back: a unit with
        // 30 searches with 1000 and has 30 again afterwards.
        float& inCombat = unit->getPerception().fullRadiusInCombat;
        const float remembered = inCombat;
        inCombat = kWholeFieldRadius;
        CUnitInstance* found = army->findEnemyInSquadron(*unit, *enemy, true);
        // Restored before the result is tested, so a unit that finds nobody does not leave the
        // loop step with the widened radius.
        inCombat = remembered;
        // A unit without a match keeps the enemy and the director it had.
        if (!found)
            continue;
        // An observer takes the enemy with its observer flag lowered, and the flag goes up again
        // straight after. It then skips the rest of the step, so it gets no pursuit director.
        if (unit->isObserver()) {
            unit->setObserver(false);
            unit->setEnemy(found);
            unit->setObserver(true);
            continue;
        }
        // Units that are not observers get the pursuit director first and the enemy second.
        // Without a session the director step is skipped, but the enemy is still set.
        if (session)
            session->installDirector(unit, CUnitDirector::PURSUIT);
        unit->setEnemy(found);
    }
}

// Every unit of the list, living or dead, lives again.
void respawnUnits(CSquadron& squadron)
{
    // The argument false makes die bring a unit to life instead of killing it. There is no test of
    // the unit's state, so the call is made on living units as well.
    for (CUnitInstance* unit : squadron.getUnits())
        unit->die(false);
}

// The radius counts in whole units.
CSquadron* getNearestSquadron(const CUnitInstance& unit, double radius)
{
    // The radius is narrowed to float before the test, so a double too large for a float is
    // refused as well: 1e39 becomes infinity and the script gets nil with a warning.
    if (!isFiniteSetting(float(radius), "squadron_get_nearest_squadron"))
        return nullptr;
    // The search is for the nearest friendly unit, and the answer is that unit's squadron. The
    // radius is cut toward zero first, so 12.9 searches within 12 and 0.9 within 0. No army
    // manager or no unit found gives nil.
    const CArmyManager* army = armies();
    const CUnitInstance* nearest = army ? army->findNearestFriend(unit, std::trunc(float(radius))) : nullptr;
    return nearest ? nearest->getSquadron() : nullptr;
}

} // namespace

// Registers the class and then the free functions. In luabind a free function whose first
// parameter is the squadron acts as a method, so the wrappers above look to scripts just like real
// members.
void register_squadron_bindings(lua_State* L)
{
    using namespace luabind;
    // The equality operator lets scripts compare squadrons by the C++ comparison; two lookups of
    // one squadron can reach Lua as separate objects. Scripts call methods by the exact words
    // below, odd spellings included, so changing a word breaks the scripts that use it.
    module(L)[
        class_<CSquadron>("CSquadron")
            .def(const_self == const_self)
            .def(consoleWord("get_name"), &CSquadron::get_name)
            .def(consoleWord("set_side"), &setSide)
            .def(consoleWord("get_side"), &getSide)
            .def(consoleWord("set_neutral"), &CSquadron::set_neutral)
            .def(consoleWord("is_neutral"), &CSquadron::is_neutral)
            .def(consoleWord("set_throw_events"), &setThrowEvents)
            .def(consoleWord("set_is_persecutor"), &setIsPersecutor)
            .def(consoleWord("is_persecutor"), &isPersecutor)
            .def(consoleWord("set_pursuit_enemies"), &setPursuitEnemies)
            .def(consoleWord("set_fight"), &setFight)
            .def(consoleWord("set_alert_level"), &CSquadron::set_alert_level)
            .def(consoleWord("set_full_perception_radius"), &CSquadron::set_full_perception_radius)
            .def(consoleWord("set_full_perception_radius_in_combat"), &CSquadron::set_full_perception_radius_in_combat)
            .def(consoleWord("set_vision_depth"), &CSquadron::set_vision_depth)
            .def(consoleWord("set_vision_aperture"), &CSquadron::set_vision_aperture)
            .def(consoleWord("set_enemy_squadron"), &CSquadron::setEnemySquadron)
            .def(consoleWord("set_picture_name"), &setPictureName)
            .def(consoleWord("set_weapon_picture_name"), &setWeaponPictureName)
            .def(consoleWord("get_owner_tag_id"), &getOwnerTagId)
            .def(consoleWord("set_pull_over_bot_limiters"), &setPullOverBotLimiters)
            .def(consoleWord("must_pull_over_bot_limiters"), &mustPullOverBotLimiters)
            .def(consoleWord("can_be_rided_by_players"), &canBeRidedByPlayers)
            .def(consoleWord("set_immortal"), &setImmortal)
            .def(consoleWord("is_immortal"), &isImmortal)
            .def(consoleWord("compute_initial_life"), &CSquadron::compute_initial_life)
            .def(consoleWord("get_alive_units_count"), &CSquadron::get_alive_units_count)
            .def(consoleWord("get_total_units_count"), &CSquadron::get_total_units_count)
            .def(consoleWord("to_net_code"), &CSquadron::to_net_code)
            .def(consoleWord("set_formator"), &setFormator)
            .def(consoleWord("set_destination_tracker"), &setDestinationTracker)
            .def(consoleWord("respawn"), &respawnUnits)
            .def(consoleWord("reassing_enemies_from_enemy_squadron"), &reassignEnemiesFromEnemySquadron)
            .def(consoleWord("set_enabled"), &CSquadron::set_enabled)
            .def(consoleWord("set_visible"), &CSquadron::set_visible)
            .def(consoleWord("set_destination_orientation"), &setDestinationOrientation)
            .def(consoleWord("set_formation_scale"), &setFormationScale)
            .def(consoleWord("set_formation_noise_amount"), &setFormationNoiseAmount)
            .def(consoleWord("format_immediatly"), &CSquadron::format_immediatly)
            .def(consoleWord("set_owner_tag_id"), &CSquadron::set_owner_tag_id)
    ];
    // Bound to the lookup that warns about unknown names; exists_squadron below is the quiet way
    // to ask.
    defineFunction(L, "get_squadron", &getNamedSquadron);
    defineFunction(L, "exists_squadron", &existsSquadron);
    defineFunction(L, "get_all_squadron_names", &getAllSquadronNames);
    defineFunction(L, "get_squadron_names_by_side", &getSquadronNamesBySide);
    // Takes the unit as its first argument and is a plain function, not a method of CSquadron,
    // since the question starts from a unit.
    defineFunction(L, "squadron_get_nearest_squadron", &getNearestSquadron);
}
