// Units as scripts reach them. The army manager owns every unit; Lua only
// observes units, and the trackers it gives a unit become the unit's.
#include <memory>
#include <sstream>

#include "engine/math/WholeNumber.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedLua.h"
#include "game/trackers/Tracker.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelManager.h"
#include "models/skinned/ModelInstance.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "scripting/UnitBindings.h"

namespace {

// The change of visual state, and after the delay the way back to normal
// over the same time; nothing is scheduled when the change is refused. The
// way back is dropped if the unit dies first.
bool setFrozenForAWhile(CUnitInstance& unit, int state, float seconds, float delay)
{
    // The change itself happens at once. When it is refused, false goes back before anything is
    // scheduled, so no stray return to normal is left waiting.
    if (!unit.set_frozen(state, seconds))
        return false;
    const CGame* game = CGame::instance();
    if (CSequencer* sequencer = game ? game->getSequencer() : nullptr) {
        std::ostringstream back;
        // The way back is kept as Lua text, with the unit written as its net code. With seconds
        // 2.5 it ends in ":set_frozen(CUnitInstance.NORMAL, 2.5)". Only two arguments are written,
        // so the plain set_frozen is picked when it runs and no further return is scheduled. The
        // stream writes six significant digits, so 1.2345678 becomes 1.23457.
        back << unit.to_net_code() << ":set_frozen(CUnitInstance.NORMAL, " << seconds << ")";
        // The unit goes along with the text so that the action is tied to its life. The delay is
        // passed as given; seconds is not added to it.
        sequencer->addAction(std::make_unique<CTimedLua>(back.str(), &unit), 0.0f, delay);
    }
    // True tells that the change was made, not that a return is waiting: without a game or a
    // sequencer the unit keeps its new state.
    return true;
}

// The unit keeps the tracker; nil takes the unit's away.
void setTracker(CUnitInstance& unit, TGiven<CTracker> tracker)
{
    // take() moves the tracker out of Lua's hands, so it has one owner and is not also collected
    // by Lua.
    unit.set_tracker(tracker.take());
}

// Lua gives the tracker up; the unit owns it from here.
void setUnitDestinationTracker(CUnitInstance& unit, TGiven<CUnitDestinationTracker> tracker)
{
    unit.set_destination_tracker(tracker.take());
}

void setExtraDamageLevels(CUnitInstance& unit, int levels)
{
    unit.getStats()->setExtraDamageLevel(levels);
}

std::string getAllWeapons(CUnitInstance& unit)
{
    const CUnitStats& stats = *unit.getStats();
    // Short set first, then the long one, with one comma between. The comma is there even when a
    // set is empty, so a script can split at it.
    return stats.getWeaponSet(CCoreUnit::SHORT_WEAPON_SET) + "," + stats.getWeaponSet(CCoreUnit::LONG_WEAPON_SET);
}

// An unknown animation name plays nothing.
void playAction(CUnitInstance& unit, const std::string& animationName)
{
    // A unit without a model is left alone. The name is looked up in the core model, since
    // playAnimation is given an id.
    if (const CModelInstance* model = unit.getModel())
        unit.playAnimation(model->getCoreModel().getAnimationId(animationName), true);
}

void playActionAttacking(CUnitInstance& unit, const std::string& animationName)
{
    playAction(unit, animationName);
    // Set whether or not an animation was played: an unknown name or a missing model still leaves
    // the unit marked as attacking.
    unit.setAttacking(true);
}

// The behaviours table of that configuration of the model; null, with a
// warning, when there is none.
CBehavioursTable* findBehavioursTable(const std::string& modelName, const std::string& config)
{
    const CEngine* engine = CEngine::instance();
    // No engine, no model manager and an unknown model all end in null and share the one warning
    // below.
    CCoreModel* model = engine && engine->getModels() ? engine->getModels()->getCoreModel(modelName) : nullptr;
    if (!model) {
        logWarning("Model '%s' is not loaded", modelName.c_str());
        return nullptr;
    }
    // Asked first because getBehavioursTable returns a reference, which has no way to say that
    // there is no such table.
    if (!model->hasBehavioursTable(config)) {
        logWarning("Config '%s' is not defined in model '%s'", config.c_str(), model->getName().c_str());
        return nullptr;
    }
    // Points at the model's own table, not a copy, so what the callers write changes the model's
    // configuration. The model keeps ownership; the pointer is for use at once and must not be
    // deleted.
    return &model->getBehavioursTable(config);
}

// Every unit chooses its table again, so that a change shows at once.
void reselectBehavioursTables()
{
    // Nothing is done without a current army manager, and empty entries in its list are skipped.
    if (const CArmyManager* army = CArmyManager::current())
        for (CUnitInstance* unit : army->getUnits())
            if (unit)
                unit->selectBehavioursTable();
}

// Changes the table of a model's configuration, not one unit, so it can affect each unit that uses
// that table. An unknown model or configuration changes nothing beyond the warning.
void setAproximationDistance(const std::string& modelName, const std::string& config, float distance)
{
    if (CBehavioursTable* table = findBehavioursTable(modelName, config)) {
        table->aproximation = distance;
        // Run after the new distance is written, so that the units choose with the new value;
        // choosing earlier would still go by the old one.
        reselectBehavioursTables();
    }
}

// Works as setAproximationDistance does, on the table's other distance, and needs the same order
// of write and reselect.
void setShortDistance(const std::string& modelName, const std::string& config, float distance)
{
    if (CBehavioursTable* table = findBehavioursTable(modelName, config)) {
        table->shortDistance = distance;
        reselectBehavioursTables();
    }
}

// An empty string for a unit without a model, so scripts get a string in either case.
std::string getModelName(const CUnitInstance& unit)
{
    return unit.getModel() ? unit.getModel()->getCoreModel().getName() : std::string();
}

std::string getModelClass(const CUnitInstance& unit)
{
    return unit.getModel() ? unit.getModel()->getCoreModel().getClass() : std::string();
}

std::string getCoreName(const CUnitInstance& unit)
{
    return unit.get_core_name();
}

// Life and mana read as whole numbers, even an amount no int holds (a
// script's receive_life(-1e30), a peer's report).
int getLife(const CUnitInstance& unit)
{
    // The fraction is dropped, so 12.9 reads as 12, and 0.4 reads as 0 although some life is left.
    // A script that must know about death should ask has_died.
    return truncateToInt(unit.getLife());
}

int getMana(const CUnitInstance& unit)
{
    return truncateToInt(unit.getMana());
}

// Read from the unit's own stats, unlike the maxima below, which come from its core.
float getShortAttackFactor(CUnitInstance& unit)
{
    return unit.getStats()->attack;
}

// The maximum is the default life of the unit's core, so changes to the unit's own stats do not
// show in it. Zero means that the unit has no core, and a script that divides by it must allow for
// that.
float getMaxLife(const CUnitInstance& unit)
{
    return unit.getCore() ? unit.getCore()->getDefaultStats().life : 0.0f;
}

float getMaxMana(const CUnitInstance& unit)
{
    return unit.getCore() ? unit.getCore()->getDefaultStats().mana : 0.0f;
}

// Mass is a field of the core itself, not of its default stats; again 0 without a core.
float getMass(const CUnitInstance& unit)
{
    return unit.getCore() ? unit.getCore()->mass : 0.0f;
}

int getLevel(CUnitInstance& unit)
{
    return unit.getStats()->level;
}

// Nil is nobody's enemy, and isMyFriend answers false for it too. So a false from one does not
// mean a true from the other.
bool isMyEnemy(const CUnitInstance& unit, const CUnitInstance* other)
{
    return other && unit.is_my_enemy(*other);
}

bool isMyFriend(const CUnitInstance& unit, const CUnitInstance* other)
{
    return other && unit.is_my_friend(*other);
}

// Returns the same unit, not a copy, or nil when it is no vehicle, so a script can test and
// convert in one call.
CUnitInstance* asVehicle(CUnitInstance& unit)
{
    return unit.isVehicle() ? &unit : nullptr;
}

bool hasMagicShield(CUnitInstance& unit)
{
    return unit.getStats()->hasMagicShield();
}

} // namespace

void register_unit_bindings(lua_State* L)
{
    using namespace luabind;
    // Only a description of the class so far: it gathers methods from here and from the bind
    // functions, and Lua knows nothing of it until module(L) registers it below.
    TUnitClass unitClass("CUnitInstance");
    unitClass.def(consoleWord("set_tracker"), &setTracker)
        .def(consoleWord("get_tracker"), &CUnitInstance::get_tracker)
        .def(consoleWord("get_squadron"), &CUnitInstance::getSquadron)
        .def(consoleWord("change_to_behaviour"), &CUnitInstance::change_to_behaviour)
        .def(consoleWord("set_destination_tracker"), &setUnitDestinationTracker)
        .def(consoleWord("set_translation_speed_factor"), &CUnitInstance::set_translation_speed_factor)
        .def(consoleWord("set_extra_damage_levels"), &setExtraDamageLevels)
        .def(consoleWord("get_all_weapons"), &getAllWeapons)
        .def(consoleWord("set_visible"), &CUnitInstance::setVisible)
        .def(consoleWord("set_enabled"), &CUnitInstance::set_enabled)
        .def(consoleWord("is_enabled"), &CUnitInstance::is_enabled)
        .def(consoleWord("set_frozen"), &CUnitInstance::set_frozen)
        .def(consoleWord("set_frozen"), &setFrozenForAWhile)
        .def(consoleWord("is_hold"), &CUnitInstance::is_hold)
        .def(consoleWord("set_visible_to_enemies"), &CUnitInstance::set_visible_to_enemies)
        .def(consoleWord("is_visible_to_enemies"), &CUnitInstance::isVisibleToEnemies)
        .def(consoleWord("is_neutral"), &CUnitInstance::is_neutral)
        .def(consoleWord("play_action"), &playAction)
        .def(consoleWord("play_action_attacking"), &playActionAttacking)
        .def(consoleWord("get_model_name"), &getModelName)
        .def(consoleWord("get_side_texture_name"), &CUnitInstance::getSideTextureName)
        .def(consoleWord("get_core_name"), &getCoreName)
        .def(consoleWord("get_model_class"), &getModelClass)
        .def(consoleWord("get_life"), &getLife)
        .def(consoleWord("get_height"), &CUnitInstance::get_height)
        .def(consoleWord("get_short_attack_factor"), &getShortAttackFactor)
        .def(consoleWord("get_mana"), &getMana)
        .def(consoleWord("get_max_life"), &getMaxLife)
        .def(consoleWord("get_max_mana"), &getMaxMana)
        .def(consoleWord("get_mass"), &getMass)
        .def(consoleWord("get_level"), &getLevel)
        .def(consoleWord("is_my_enemy"), &isMyEnemy)
        .def(consoleWord("is_my_friend"), &isMyFriend)
        .def(consoleWord("is_wizard"), &CUnitInstance::is_wizard)
        .def(consoleWord("is_in_valhalla"), &CUnitInstance::is_in_valhalla)
        .def(consoleWord("is_defending"), &CUnitInstance::is_defending)
        .def(consoleWord("get_net_id"), &CUnitInstance::get_net_id)
        .def(consoleWord("has_died"), &CUnitInstance::has_died)
        .def(consoleWord("set_throw_event_when_dies"), &CUnitInstance::set_throw_event_when_dies)
        .def(consoleWord("to_net_code"), &CUnitInstance::to_net_code)
        .def(consoleWord("get_vehicle"), &CUnitInstance::get_vehicle)
        .def(consoleWord("as_vehicle"), &asVehicle)
        .def(consoleWord("get_radius"), &CUnitInstance::get_radius)
        .def(consoleWord("has_magic_shield"), &hasMagicShield)
        .def(consoleWord("get_enemy"), &CUnitInstance::getEnemy)
        .def(const_self == const_self)
        .enum_("constants")[value("NORMAL", CUnitInstance::NORMAL),
                            value("FROZEN", CUnitInstance::FROZEN),
                            value("PETRIFIED", CUnitInstance::PETRIFIED),
                            value("CARBONIZING", CUnitInstance::CARBONIZING),
                            value("DECARBONIZING", CUnitInstance::DECARBONIZING),
                            value("ILLUMINATED", CUnitInstance::ILLUMINATED),
                            value("RHAND", CCoreUnit::RHAND), value("LHAND", CCoreUnit::LHAND),
                            value("SHIELD", CCoreUnit::SHIELD)];
    // Each area of the unit binds its own methods here.
    bindUnitMovement(unitClass);
    // This and the calls after it add to the same object, so they must all come before the
    // registration; their order among themselves decides nothing but the order of overloads
    // sharing a name.
    bindUnitCombat(unitClass);
    bindUnitWeapons(unitClass);
    bindUnitVehicle(unitClass);
    bindUnitMagic(unitClass);
    bindUnitDirectors(unitClass);
    // Closes the gathering: a method defined on unitClass after this line would not reach Lua.
    module(L)[unitClass];
    // Follows the unit class because luabind must know a base before a class derived from it is
    // registered.
    registerVehicleBindings(L);
    registerUnitListBindings(L);
    registerUnitCombatFunctions(L);
    registerUnitMagicFunctions(L);
    // Free functions, since they take a model and a configuration by name and need no unit in
    // hand.
    defineFunction(L, "set_aproximation_distance", &setAproximationDistance);
    defineFunction(L, "set_short_distance", &setShortDistance);
}
