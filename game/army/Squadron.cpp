#include "game/army/Squadron.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <utility>

#include "engine/math/FloatText.h"
#include "engine/math/Random.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/UnitInstance.h"
#include "game/army/UnitStats.h"
#include "game/behaviour/BlindDirector.h"
#include "game/behaviour/BlindFightDirector.h"
#include "game/behaviour/DeactivatedDirector.h"
#include "game/behaviour/FightDirector.h"
#include "game/behaviour/ForceOrderDirector.h"
#include "game/behaviour/IdleDirector.h"
#include "game/behaviour/PlayerControlDirector.h"
#include "game/behaviour/IdleVehicleDirector.h"
#include "game/behaviour/NetDetailedDirector.h"
#include "game/behaviour/ObserverDirector.h"
#include "game/behaviour/PanicDirector.h"
#include "game/behaviour/PlayerControlDirector.h"
#include "game/behaviour/PursuitDirector.h"
#include "game/behaviour/RetreatDirector.h"
#include "game/behaviour/SlaveDirector.h"
#include "game/script/Scripter.h"
#include "net/NetSession.h"

namespace {

// How long units formed at once stand before they follow their destination.
constexpr float kFormedStayTime = 10.0f;

void writeText(std::ostream& stream, const char* attribute, const std::string& value)
{
    stream << attribute << "=\"" << escapeXMLText(value) << "\" ";
}

void writeFloat(std::ostream& stream, const char* attribute, float value)
{
    stream << attribute << "=\"" << floatToText(value) << "\" ";
}

void writeBool(std::ostream& stream, const char* attribute, bool value)
{
    stream << attribute << "=\"" << (value ? "true" : "false") << "\" ";
}

// The ratio of the statistics a modifier kind changes; null for other kinds.
int* modifiedRatio(CUnitStats& stats, int which)
{
    switch (which) {
    case CSquadron::MODIFY_ATTACK_RATIO:
        return &stats.attackRatio;
    case CSquadron::MODIFY_IDLE_RATIO:
        return &stats.idleRatio;
    case CSquadron::MODIFY_STRAFE_RATIO:
        return &stats.strafeRatio;
    case CSquadron::MODIFY_DEFENSE_RATIO:
        return &stats.defenseRatio;
    default:
        return nullptr;
    }
}

} // namespace

CSquadron::CSquadron()
{
    createDirectors();
}

CSquadron::CSquadron(std::string name) : name(std::move(name))
{
    createDirectors();
}

CSquadron::~CSquadron() = default;

void CSquadron::createDirectors()
{
    directors[CUnitDirector::DEACTIVATED] = std::make_unique<CDeactivatedDirector>();
    directors[CUnitDirector::IDLE] = std::make_unique<CIdleDirector>();
    directors[CUnitDirector::IDLE_VEHICLE] = std::make_unique<CIdleVehicleDirector>();
    directors[CUnitDirector::OBSERVER] = std::make_unique<CObserverDirector>();
    directors[CUnitDirector::PURSUIT] = std::make_unique<CPursuitDirector>();
    directors[CUnitDirector::FIGHT] = std::make_unique<CFightDirector>();
    directors[CUnitDirector::RETREAT] = std::make_unique<CRetreatDirector>();
    directors[CUnitDirector::SLAVE] = std::make_unique<CSlaveDirector>();
    directors[CUnitDirector::FORCE_ORDER] = std::make_unique<CForceOrderDirector>();
    directors[CUnitDirector::PANIC] = std::make_unique<CPanicDirector>();
    directors[CUnitDirector::NET_DETAILED] = std::make_unique<CNetDetailedDirector>();
    directors[CUnitDirector::BLIND] = std::make_unique<CBlindDirector>();
    directors[CUnitDirector::BLIND_FIGHT] = std::make_unique<CBlindFightDirector>();
}

CUnitDirector* CSquadron::getDirector(int type) const
{
    // The player's director is the unit's own: a new one for each unit.
    if (type == CUnitDirector::HUMAN_PLAYER)
        return new CPlayerControlDirector();
    return CUnitDirector::isValidType(type) ? directors[size_t(type)].get() : nullptr;
}

void CSquadron::set_alert_level(int level)
{
    for (CUnitInstance* unit : units)
        if (CUnitDirector* director = unit->getDirector())
            director->setAlertLevel(level);
}

std::string CSquadron::to_net_code() const
{
    return "get_squadron(" + luaStringLiteral(name) + ")";
}

void CSquadron::addUnit(CUnitInstance* unit)
{
    ++livingUnits;
    if (formator)
        formator->setLivingCount(livingUnits);
    const CCoreUnit* core = unit ? unit->getCore() : nullptr;
    addMorale(core ? core->moralePoints : 0);
}

void CSquadron::rebuildUnits()
{
    units.clear();
    const CArmyManager* army = CArmyManager::current();
    if (army) {
        for (CUnitInstance* unit : army->getUnits())
            if (unit && unit->getSquadron() == this && !unit->has_died())
                units.push_back(unit);
        for (CUnitInstance* unit : army->getUnits())
            if (unit && unit->getSquadron() == this && unit->has_died())
                units.push_back(unit);
    }
    for (size_t place = 0; place < units.size(); ++place) {
        units[place]->setPlaceIndex(int(place));
        units[place]->setNeutral(neutral);
    }
    countLivingUnits();
}

void CSquadron::countLivingUnits()
{
    livingUnits = int(std::count_if(units.begin(), units.end(), [](const CUnitInstance* unit) { return !unit->has_died(); }));
    if (formator)
        formator->setLivingCount(livingUnits);
}

int CSquadron::getLivingPercentage() const
{
    return units.empty() ? 0 : int(float(livingUnits) * 100.0f / float(units.size()));
}

void CSquadron::updateBounds()
{
    if (livingUnits <= 0 || units.empty())
        return;
    bounds.reset();
    for (const CUnitInstance* unit : units)
        if (!unit->has_died())
            bounds.addPoint(unit->get_position());
    bounds.position = (bounds.min + bounds.max) * 0.5f;
}

bool CSquadron::computeMeanPositionAndYaw(TPoint& position, float& yaw) const
{
    TPoint sum, facing;
    int living = 0;
    for (const CUnitInstance* unit : units) {
        if (unit->has_died())
            continue;
        sum = sum + unit->get_position();
        facing = facing + TPoint(std::sin(unit->get_yaw()), 0.0f, std::cos(unit->get_yaw()));
        ++living;
    }
    if (living == 0)
        return false;
    position = sum * (1.0f / float(living));
    yaw = std::atan2(facing.x, facing.z);
    return true;
}

void CSquadron::setDestinationTracker(std::unique_ptr<CUnitDestinationTracker> tracker)
{
    destinationTracker.reset();
    if (!tracker) {
        TPoint position;
        float yaw = 0.0f;
        if (!computeMeanPositionAndYaw(position, yaw))
            return;
        tracker = std::make_unique<CPointDestination>(position, yaw);
    }
    destinationTracker = tracker.release()->adopt();
    // Each unit follows a copy of its own, and the units do not all think in
    // the same frame.
    for (CUnitInstance* unit : units) {
        unit->set_destination_tracker(destinationTracker->clone());
        unit->setRemainingTimeToThink(float(randomNumber()) / float(RANDOM_MAX));
    }
}

void CSquadron::set_formator(std::unique_ptr<CFormator> value)
{
    if (!value)
        return;
    formator = std::move(value);
    formator->setLivingCount(livingUnits);
    formator->setNoise(formationNoiseAmount);
    // Every unit thinks at once and asks for its spot in the new shape.
    for (CUnitInstance* unit : units) {
        unit->setRemainingTimeToThink(0.0f);
        TDestination dropped = unit->getDestination();
        dropped.setEnabled(false);
        unit->setDestination(dropped);
        unit->setCurrentDestination(dropped);
    }
}

void CSquadron::resetFormation()
{
    setDestinationTracker(nullptr);
    set_formator(std::make_unique<CFreezeFormator>(*this));
}

std::string CSquadron::getFormatorStatusCode() const
{
    if (!formator)
        return std::string();
    return to_net_code() + ":set_formator(" + formator->getLuaCode() + ");\n";
}

void CSquadron::set_formation_scale(float scale)
{
    if (formator)
        formator->setScale(scale);
}

void CSquadron::set_formation_noise_amount(float amount)
{
    formationNoiseAmount = amount;
    if (formator)
        formator->setNoise(amount);
}

void CSquadron::set_destination_orientation(float yaw)
{
    if (destinationTracker)
        destinationTracker->setYaw(yaw);
    for (CUnitInstance* unit : units)
        if (CUnitDestinationTracker* tracker = unit->getDestinationTracker())
            tracker->setYaw(yaw);
}

void CSquadron::format_immediatly()
{
    setDestinationTracker(nullptr);
    if (!destinationTracker || !formator)
        return;
    const TPoint centre = destinationTracker->getPosition();
    const float yaw = destinationTracker->getYaw();
    CGame* game = CGame::instance();
    for (CUnitInstance* unit : units) {
        if (unit->has_died())
            continue;
        TDestination place;
        formator->place(centre, yaw, place, unit->getPlaceIndex());
        // Set twice, so the jump shows no displacement.
        unit->set_position(place.loc);
        unit->set_position(place.loc);
        unit->set_yaw(place.yaw);
        if (game)
            game->updateElemPosition(*unit);
        unit->stopAtCurrentPosition(kFormedStayTime);
    }
}

void CSquadron::set_enabled(bool value)
{
    for (CUnitInstance* unit : units)
        unit->set_enabled(value);
}

void CSquadron::set_visible(bool value)
{
    for (CUnitInstance* unit : units)
        unit->setVisible(value);
}

void CSquadron::set_owner_tag_id(int id)
{
    ownerTagId = id;
    CGame* game = CGame::instance();
    if (!game || game->isClient())
        return;
    if (CNetSession* session = game->getSession())
        session->sendScript(to_net_code() + ":set_owner_tag_id(" + std::to_string(id) + ")", -1);
}

void CSquadron::addMorale(int amount)
{
    moraleSum += amount;
    totalMorale += amount;
    if (moraleSum >= panicThreshold)
        return;
    CGame* game = CGame::instance();
    if (CScripter* scripter = game ? game->getScripter() : nullptr)
        scripter->execute("squadron_enters_in_panic( get_squadron( " + luaStringLiteral(name) + " ) );", "");
}

void CSquadron::addUnitRatio(int which, int amount)
{
    for (CUnitInstance* unit : units) {
        CUnitStats* stats = unit->getStats();
        if (int* ratio = stats ? modifiedRatio(*stats, which) : nullptr)
            *ratio = std::max(*ratio + amount, 1);
    }
}

void CSquadron::setEnemySquadron(CSquadron* enemy)
{
    enemySquadron = TLiveRef<CSquadron>(enemy);
    if (!enemy || enemy->side == side)
        return;
    for (const CUnitInstance* unit : enemy->units) {
        if (!unit->isVehicle())
            continue;
        if (const CUnitInstance* rider = unit->getFirstRider()) {
            enemySquadron = TLiveRef<CSquadron>(rider->getSquadron());
            return;
        }
    }
}

bool CSquadron::anyUnitHasEnemy() const
{
    return std::any_of(units.begin(), units.end(), [](const CUnitInstance* unit) { return unit->getEnemy(); });
}

void CSquadron::set_full_perception_radius(float value)
{
    fullPerceptionRadius = value;
    for (CUnitInstance* unit : units)
        unit->getPerception().fullRadius = value;
}

void CSquadron::set_full_perception_radius_in_combat(float value)
{
    fullPerceptionRadiusInCombat = value;
    for (CUnitInstance* unit : units)
        unit->getPerception().fullRadiusInCombat = value;
}

void CSquadron::set_vision_depth(float value)
{
    visionDepth = value;
    for (CUnitInstance* unit : units)
        unit->getPerception().visionDepth = value;
}

void CSquadron::set_vision_aperture(float value)
{
    visionAperture = value;
    for (CUnitInstance* unit : units)
        unit->getPerception().visionAperture = value;
}

void CSquadron::set_neutral(bool value)
{
    neutral = value;
    for (CUnitInstance* unit : units)
        unit->setNeutral(value);
}

void CSquadron::compute_initial_life()
{
    initialLife = 0.0f;
    for (const CUnitInstance* unit : units)
        initialLife += unit->getLife();
}

void CSquadron::readXml(const CXMLAttributes& attributes)
{
    set_neutral(attributes.getBool("neutral", false));
    throwEvents = attributes.getBool("throw_events", false);
    const float aperture = attributes.getFloat("vision_aperture", 90.0f);
    const float depth = attributes.getFloat("vision_depth", 20.0f);
    const float full = attributes.getFloat("full_perception_radius", 5.0f);
    const float inCombat = attributes.getFloat("full_perception_radius_in_combat", depth);
    set_full_perception_radius(full);
    set_full_perception_radius_in_combat(inCombat);
    set_vision_aperture(aperture);
    set_vision_depth(depth);
    isPersecutor = attributes.getBool("is_persecutor", true);
    panicThreshold = attributes.getInt("panic_threshold", 0);
    panicRatioThreshold = attributes.getInt("panic_ratio_threshold", kDefaultPanicRatioThreshold);
    pictureName = attributes.getString("picture_name", "");
    weaponPictureName = attributes.getString("weapon_picture_name", "");
    pullOverBotLimiters = attributes.getBool("pull_over_bot_limiters", false);
    searchRaiders = attributes.getBool("search_raiders", false);
    canBeRidedByPlayers = attributes.getBool("can_be_rided_by_players", true);
    isImmortal = attributes.getBool("is_immortal", false);
}

void CSquadron::writeXml(std::ostream& stream) const
{
    stream << "<squadron ";
    writeText(stream, "name", name);
    writeBool(stream, "neutral", neutral);
    writeFloat(stream, "full_perception_radius", fullPerceptionRadius);
    writeFloat(stream, "full_perception_radius_in_combat", fullPerceptionRadiusInCombat);
    writeFloat(stream, "vision_aperture", visionAperture);
    writeFloat(stream, "vision_depth", visionDepth);
    writeBool(stream, "throw_events", throwEvents);
    writeText(stream, "picture_name", pictureName);
    writeText(stream, "weapon_picture_name", weaponPictureName);
    writeBool(stream, "is_persecutor", isPersecutor);
    // Written as read, so a file read and written back keeps its panic settings.
    stream << "panic_threshold=\"" << panicThreshold << "\" panic_ratio_threshold=\"" << panicRatioThreshold << "\" ";
    writeBool(stream, "pull_over_bot_limiters", pullOverBotLimiters);
    writeBool(stream, "search_raiders", searchRaiders);
    writeBool(stream, "can_be_rided_by_players", canBeRidedByPlayers);
    writeBool(stream, "is_immortal", isImmortal);
    stream << ">";
}
