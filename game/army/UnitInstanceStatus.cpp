// The unit's part of a game status: the "unit_status" field table, the
// status writer (what the element holds between its tags) and restoring a
// unit from the elements the army manager hands over.
#include <charconv>
#include <ostream>
#include <vector>

#include "engine/math/FloatText.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLClass.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/behaviour/WeaponController.h"
#include "game/script/ObjectWatchRegistry.h"
#include "game/trackers/Tracker.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

namespace {

// The "destination" records of a unit, by their "type" attribute.
constexpr int kDestinationType = 0;
constexpr int kCurrentDestinationType = 1;

// A saved value that is no plain field of the unit: read and written through
// the unit's own accessors.
template <class TValue>
class CAccessorRow : public CAttributeRow<CUnitInstance> {
public:
    using TGetter = TValue (*)(const CUnitInstance&);
    using TSetter = void (*)(CUnitInstance&, TValue);

    CAccessorRow(const char* name, TGetter getter, TSetter setter, TValue defaultValue)
        : CAttributeRow<CUnitInstance>(name), getter(getter), setter(setter), defaultValue(defaultValue)
    {
    }
    void write(CXMLAttributes& attributes, const CUnitInstance& unit) const override
    {
        writeAttribute(attributes, name, getter(unit));
    }
    void read(const CXMLAttributes& attributes, CUnitInstance& unit) const override
    {
        TValue value = defaultValue;
        readAttribute(attributes, name, value, defaultValue);
        setter(unit, value);
    }

private:
    TGetter getter;
    TSetter setter;
    TValue defaultValue;
};

// Six decimals, the C library's "%f", whatever the process locale is.
std::string fixedText(float value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// A point as "%f %f %f": positions keep their decimals far from the origin.
class CFixedPointRow : public CAttributeRow<CUnitInstance> {
public:
    CFixedPointRow(const char* name, TPoint CUnitInstance::*field) : CAttributeRow<CUnitInstance>(name), member(field)
    {
    }
    void write(CXMLAttributes& attributes, const CUnitInstance& unit) const override
    {
        const TPoint& point = unit.*member;
        attributes.setString(name, fixedText(point.x) + ' ' + fixedText(point.y) + ' ' + fixedText(point.z));
    }
    void read(const CXMLAttributes& attributes, CUnitInstance& unit) const override
    {
        readAttribute(attributes, name, unit.*member, TPoint());
    }

private:
    TPoint CUnitInstance::*member;
};

template <class TValue>
std::unique_ptr<CAttributeRow<CUnitInstance>> accessorRow(const char* name,
                                                           typename CAccessorRow<TValue>::TGetter getter,
                                                           typename CAccessorRow<TValue>::TSetter setter,
                                                           TValue defaultValue)
{
    return std::make_unique<CAccessorRow<TValue>>(name, getter, setter, defaultValue);
}

// "get_unit_by_id( 12 )", the unit as the Lua block names it.
std::string unitExpression(int id)
{
    return "get_unit_by_id( " + std::to_string(id) + " )";
}

} // namespace

const CAttributeTable<CUnitInstance>& CUnitInstance::getStatusTable()
{
    static const CAttributeTable<CUnitInstance> table = [] {
        using U = CUnitInstance;
        CAttributeTable<U> rows;
        rows.setElementName("unit_status");
        rows.addFloat("remaining_time_to_think", &U::remainingTimeToThink, 0.0f)
            .addInt("id", &U::id, -1)
            .addInt("squadron_id", &U::placeIndex, -1)
            .addSquadron("squadron_name", &U::squadron, static_cast<CSquadron*>(nullptr))
            .addUnit("enemy_id", &U::enemy, static_cast<CUnitInstance*>(nullptr))
            .addBool("enabled", &U::enabled, true)
            .addInt("visual_state", &U::visualState, NORMAL)
            .addFloat("frozen_time", &U::frozenTime, 1.0f)
            .addBool("attacking", &U::attacking, false)
            .addBool("observer", &U::observer, false)
            .addBool("died", &U::died, false)
            .addBool("is_dying", &U::dying, false)
            .addBool("neutral", &U::neutral, false)
            .addBool("in_valhalla", &U::inValhalla, false)
            .addBool("need_to_move", &U::needToMove, false)
            .addBool("defending", &U::defending, false)
            .addBool("is_waiting_on_destination", &U::waitingOnDestination, false)
            .addInt("attackers_count", &U::attackersCount, 0)
            .addInt("observers_count", &U::observersCount, 0)
            .addInt("preferred_action_id", &U::preferredActionId, -1)
            .addFloat("rotation_speed", &U::rotationSpeed, 0.0f)
            .addFloat("translation_speed", &U::translationSpeed, 0.0f)
            .addFloat("translation_speed_factor", &U::translationSpeedFactor, 1.0f)
            .addFloat("previous_translation_speed", &U::previousTranslationSpeed, 0.0f)
            .addFloat("desired_translation_speed", &U::desiredTranslationSpeed, 0.0f)
            .addBool("is_visible_to_enemies", &U::visibleToEnemies, true)
            .addRow(accessorRow<float>(
                "vision_depth", [](const U& unit) { return unit.perception.visionDepth; },
                [](U& unit, float value) { unit.perception.visionDepth = value; }, 0.0f))
            .addRow(accessorRow<float>(
                "vision_aperture", [](const U& unit) { return unit.perception.visionAperture; },
                [](U& unit, float value) { unit.perception.visionAperture = value; }, 0.0f))
            .addRow(accessorRow<float>(
                "full_perception_radius", [](const U& unit) { return unit.perception.fullRadius; },
                [](U& unit, float value) { unit.perception.fullRadius = value; }, 0.0f))
            .addRow(accessorRow<float>(
                "full_perception_radius_in_combat", [](const U& unit) { return unit.perception.fullRadiusInCombat; },
                [](U& unit, float value) { unit.perception.fullRadiusInCombat = value; }, 0.0f))
            .addBool("throw_event_when_dies", &U::throwEventWhenDies, false)
            .addFloat("time_idle", &U::idleTime, 0.0f)
            .addString("last_collisionable_name", &U::lastVolumeName, std::string())
            .addRow(std::make_unique<CFixedPointRow>("position", &U::position))
            .addFloat("yaw", &U::yaw, 0.0f)
            .addBool("visible", &U::visible, true);
        return rows;
    }();
    return table;
}

// ---------------------------------------------------------------------------
// Writing

void CUnitInstance::writeStatus(std::ostream& stream) const
{
    destination.writeXML(stream, kDestinationType);
    currentDestination.writeXML(stream, kCurrentDestinationType);
    stats.writeStatus(stream);
    const std::string self = unitExpression(id);
    stream << "<lua_code>\n";
    stream << "net_install_director( " << self << ", " << getDirectorType() << " );\n";
    stream << self << ":change_to_behaviour( " << (currentBehaviour ? currentBehaviour->behaviourId : 0) << " );\n";
    // Trackers rebuild themselves from their own Lua, which may hold any text.
    if (destinationTracker)
        stream << self << ":set_destination_tracker( " << escapeElementText(destinationTracker->getLuaCode())
               << " );\n";
    if (tracker)
        stream << self << ":set_tracker( " << escapeElementText(tracker->getLuaCode()) << " );\n";
    stream << self << ":equip_weapon_set( " << stats.currentWeaponSet << " );\n";
    stream << "</lua_code>\n";
    writeWeaponControllers(stream);
    if (!model)
        return;
    const bool acting = model->isActionPlaying();
    const int cycle = model->getNewCycle();
    // Within a cross-fade the cycles share a blended length; the saved time
    // is the looping animation's own, which is all that restoring plays.
    const float cycleTime = cycle < 0 ? 0.0f : model->getCycleProgress() * model->getCoreModel().getDuration(cycle);
    stream << "<model_state cycle_state=\"" << cycle << "\" cycle_time=\"" << floatToText(cycleTime)
           << "\" action_state=\"" << (acting ? model->getCurrentActionId() : -1)
           << "\" action_time=\"" << floatToText(model->getActionTime()) << "\" action_outtime=\""
           << floatToText(model->getActionFadeOut()) << "\" />\n";
}

void CUnitInstance::writeWeaponControllers(std::ostream& stream) const
{
    std::vector<const CWeaponController*> chain;
    for (const CWeaponController* link = weaponController.get(); link; link = link->getParent())
        chain.push_back(link);
    // The deepest parent first: reading rebuilds the chain from the bottom.
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        CXMLAttributes attributes;
        (*link)->save(attributes);
        attributes.writeEmptyTag(stream, "weapon_controller");
    }
}

// ---------------------------------------------------------------------------
// Restoring

void CUnitInstance::readWeaponControllerStatus(const CXMLAttributes& attributes)
{
    if (weaponController)
        weaponController->load(attributes);
}

void CUnitInstance::readStatus(const CXMLAttributes& attributes)
{
    for (const auto& row : getStatusTable().getRows())
        row->read(attributes, *this);
    // The counts were read with the rows: the enemy is handed on without
    // moving them, and the squadron fights its squadron again.
    setNetEnemy(enemy);
    weightOnEnemy = enemy ? getAttackWeight() : 0;
    tellSquadronTheEnemy();
    // The previous position becomes the position and the sphere follows.
    set_position(position);
    set_enabled(enabled);
    // Valhalla takes only a unit not flagged yet, and flags it again.
    if (inValhalla) {
        inValhalla = false;
        if (CArmyManager* army = CArmyManager::current())
            army->moveToValhalla(this);
    }
    CGame* game = CGame::instance();
    if (has_died() && game)
        game->getObjectWatchRegistry()->notifyDestroyed(this);
}

void CUnitInstance::endStatus(const CXMLAttributes& attributes)
{
    for (const auto& row : getStatusTable().getRows())
        row->read(attributes, *this);
}

void CUnitInstance::readDestinationStatus(const CXMLAttributes& attributes)
{
    TDestination record;
    if (!record.readXML(attributes))
        return;
    const int targetId = attributes.getInt("target_id", -1);
    if (targetId != -1)
        if (const CArmyManager* army = CArmyManager::current())
            record.target = army->getUnit(targetId);
    const int type = attributes.getInt("type", -1);
    if (type == kDestinationType)
        destination = record;
    else if (type == kCurrentDestinationType)
        currentDestination = record;
}

void CUnitInstance::readStatsStatus(const CXMLAttributes& attributes)
{
    stats.readStatus(attributes);
    stats.currentWeaponSet = CCoreUnit::NO_WEAPON_SET;
}

void CUnitInstance::readModelState(const CXMLAttributes& attributes)
{
    if (!model)
        return;
    // The hands keep the places of the pose the saved state replaces.
    settleHandMatrices();
    model->clearActions();
    // Straight into the saved cycle, from its start, with no cross-fade. The
    // cycles' shared length is that of the cycles before until an update.
    const int cycle = attributes.getInt("cycle_state", -1);
    const float cycleTime = attributes.getFloat("cycle_time", 0.0f);
    model->requestCycleReset();
    model->blendCycle(cycle, 0.0f);
    model->update(0.0f);
    model->setCycleProgress(0.0f);
    model->update(cycleTime);
    const int action = attributes.getInt("action_state", -1);
    const float actionTime = attributes.getFloat("action_time", 0.0f);
    if (action == -1 || actionTime <= 0.0f)
        return;
    model->executeAction(action, 0.0f, attributes.getFloat("action_outtime", 0.0f), 1.0f);
    model->update(actionTime);
    // Advancing the action moved the cycle on as well: it goes back to its
    // saved time under the action.
    const float length = cycle < 0 ? 0.0f : model->getCoreModel().getDuration(cycle);
    if (length > 0.0f)
        model->setCycleProgress(cycleTime / length);
}
