/*
 * Seats units on a vehicle and keeps both sides of that bond in step. setCore builds the links,
 * and update then places the riders on their bones and, when the think timer runs out, reserves
 * free seats for nearby units, which walk up and end in attachAt. attachAt and detach keep the
 * seat, the rider's back pointers, the occupied count and the neutral flag consistent, while
 * changeSeat does the move itself and settles pilot and director. Units hold pointers into the
 * links vector, so it may be rebuilt only once nobody is seated.
 */
#include "game/army/VehicleInstance.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "engine/math/Angles.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/Squadron.h"
#include "game/army/VehicleManager.h"
#include "game/script/Event.h"
#include "game/script/EventDispatcher.h"
#include "game/script/Scripter.h"
#include "game/behaviour/UnitDirector.h"
#include "game/behaviour/WeaponController.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

namespace {

const char kDetachedHook[] = "on_unit_detached_from_vehicle";

const CVehicleManager* vehicleManager()
{
    const CArmyManager* army = CArmyManager::current();
    return army ? &army->getVehicleManager() : nullptr;
}

// Leaves out height and takes no root, so the result is compared with a squared limit: offsets of
// 3 and 4 give 25.
float planarDistanceSquared(const TPoint& a, const TPoint& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// Writes the value as it is, so text must be escaped by the caller; the trailing space parts one
// attribute from the next.
template <class T>
void writeLinkAttribute(std::ostream& stream, const char* name, const T& value)
{
    stream << name << "=\"" << value << "\" ";
}

} // namespace

// Clears the riders' pointers into links before the vector goes. Unlike detach, it moves nobody,
// gives back no weapons and raises no event.
CVehicleInstance::~CVehicleInstance()
{
    // A rider deleted first has cleared its seat already.
    for (CVehicleLink& link : links)
        if (link.unit)
            link.unit->setVehicleLink(nullptr);
}

// ---------------------------------------------------------------------------
// Construction

bool CVehicleInstance::setCore(const CCoreUnit& core)
{
    const bool made = CUnitInstance::setCore(core);
    // Riders and reserved units are let go while the old links still stand, because buildLinks
    // clears the vector that the riders' link pointers lead into.
    detachAll();
    for (CVehicleLink& link : links)
        if (link.reservedUnit)
            releaseReservation(link);
    const CVehicleManager* manager = vehicleManager();
    definition = manager ? manager->getDefinition(core.vehicleDefName) : nullptr;
    // A vehicle without a definition counts as light, so being light does not prove there is a
    // definition; receiveDamage tests for one separately.
    light = !definition || definition->isLight();
    buildLinks();
    refreshNeutral();
    // An unknown definition does not count as a failure: the result is that of the unit's own
    // construction.
    return made;
}

void CVehicleInstance::buildLinks()
{
    links.clear();
    pilot = nullptr;
    occupiedLinks = 0;
    if (!definition)
        return;
    const CModelInstance* body = getModel();
    // Sized once, before any unit sits: riders keep pointers to these elements, and growing the
    // vector later could leave them dangling.
    links.resize(definition->links.size());
    bool pilotTaken = false;
    for (size_t i = 0; i < links.size(); ++i) {
        CVehicleLink& link = links[i];
        const TLinkDefinition& linkDefinition = definition->links[i];
        link.vehicle = this;
        link.id = int(i);
        // Points into the manager's definition, which must therefore outlive the links.
        link.definition = &linkDefinition;
        // A seat on a missing bone keeps its number: scripts and saved games
        // count seats by their place in the definition.
        link.bone = body ? body->getCoreBoneId(linkDefinition.bone) : -1;
        if (link.bone < 0)
            logWarning("Model '%s' has no bone with name '%s' while reading links for vehicle '%s'",
                       body ? body->getCoreModel().getName().c_str() : "", linkDefinition.bone.c_str(),
                       definition->name.c_str());
        if (!linkDefinition.isPilot)
            continue;
        // The first seat marked as the pilot's wins. A later one is only logged and keeps its
        // default passenger number, so it does not become a second pilot's seat here.
        if (pilotTaken) {
            logWarning("Pilot link already assiged in vehicle '%s'", definition->name.c_str());
            continue;
        }
        link.passenger = 0;
        pilotTaken = true;
    }
}

void CVehicleInstance::set_position(const TPoint& p)
{
    const float offset = getModel() ? getModel()->getCoreModel().getSkeletonOffset() : 0.0f;
    // With an offset of 2, a vehicle at (10, 0, 10) facing along +z gets its contact centre at
    // (10, 0, 8). Walking riders measure their distance to this point.
    contactCentre = p - angle2vector(get_yaw()) * offset;
    CUnitInstance::set_position(p);
}

void CVehicleInstance::refreshNeutral()
{
    // Starts as true, so a vehicle with no riders comes out neutral; a single rider who takes
    // sides is enough to change that.
    bool neutral = true;
    for (const CVehicleLink& link : links)
        if (link.unit && !link.unit->is_neutral())
            neutral = false;
    // The base version is named because this class's own setNeutral does nothing; an unqualified
    // call would leave the flag unchanged.
    CUnitInstance::setNeutral(neutral);
}

// ---------------------------------------------------------------------------
// Links

CVehicleLink* CVehicleInstance::getLink(int index)
{
    return isValidLink(index) ? &links[size_t(index)] : nullptr;
}

CUnitInstance* CVehicleInstance::get_unit_in_link(int index) const
{
    return isValidLink(index) ? links[size_t(index)].unit : nullptr;
}

CUnitInstance* CVehicleInstance::get_reserved_unit_in_link(int index) const
{
    return isValidLink(index) ? links[size_t(index)].reservedUnit : nullptr;
}

CVehicleLink* CVehicleInstance::pilotLink()
{
    for (CVehicleLink& link : links)
        if (link.isPilotLink())
            return &link;
    return nullptr;
}

CUnitInstance* CVehicleInstance::getFirstRider() const
{
    for (const CVehicleLink& link : links)
        if (link.unit)
            return link.unit;
    return nullptr;
}

int CVehicleInstance::findLinkFor(const CUnitInstance& unit) const
{
    const bool player = game() && game()->isPlayerUnit(&unit);
    for (const CVehicleLink& link : links) {
        // A seat without bone takes nobody, a player's unit included.
        if (link.bone < 0)
            continue;
        // Seats are tried in order, and a player's unit also accepts one held by a rider no player
        // controls. With such a rider in seat 0 and seat 1 empty, it gets seat 0, and attachAt
        // then puts the rider out. Reservations are not looked at; changeSeat releases them.
        if (!link.unit || (player && !game()->isPlayerUnit(link.unit)))
            return link.id;
    }
    return -1;
}

int CVehicleInstance::findFreeLink() const
{
    for (const CVehicleLink& link : links)
        if (!link.unit && !link.reservedUnit && link.bone >= 0)
            return link.id;
    return -1;
}

TMatrix CVehicleInstance::getLinkMatrix(const CVehicleLink& link) const
{
    TMatrix turn;
    turn.setRotationY(link.deltaYaw);
    const CModelInstance* body = getModel();
    if (!body || link.bone < 0)
        return turn;
    return turn * body->getBoneMatrix(link.bone);
}

// ---------------------------------------------------------------------------
// Seating and leaving

CVehicleLink* CVehicleInstance::attach(CUnitInstance& unit)
{
    const int index = findLinkFor(unit);
    return index < 0 ? nullptr : attachAt(unit, index);
}

bool CVehicleInstance::isCarriedBy(const CUnitInstance& unit) const
{
    // The walk starts at the vehicle itself, so it cannot sit in its own seat either. attachAt and
    // readLinkStatus both ask this before seating anyone, which keeps the chain free of loops and
    // lets this walk end.
    for (const CUnitInstance* carrier = this; carrier; carrier = carrier->get_vehicle())
        if (carrier == &unit)
            return true;
    return false;
}

CVehicleLink* CVehicleInstance::attachAt(CUnitInstance& unit, int index)
{
    if (!isValidLink(index) || isCarriedBy(unit))
        return nullptr;
    CVehicleLink& link = links[size_t(index)];
    if (link.unit)
        detach(link);
    if (link.bone < 0)
        return nullptr;
    // A unit rides one seat at a time.
    if (CVehicleLink* old = unit.getVehicleLink())
        old->vehicle->detach(*old);
    // changeSeat takes the rider from the seat it starts at, so the unit is entered first and the
    // move then runs from this seat to itself.
    link.unit = &unit;
    // Read only after the old seat has been left: detach gives the unit its own sets back, and
    // those have to be saved here, not the weapons of the old seat.
    const CUnitStats& stats = *unit.getStats();
    link.previousShortWeaponSet = stats.shortWeaponSet;
    link.previousLongWeaponSet = stats.longWeaponSet;
    link.previousActiveWeaponSet = stats.currentWeaponSet;
    if (!changeSeat(link, index)) {
        link.unit = nullptr;
        return nullptr;
    }
    // Counted here and not in changeSeat, because moving a rider between two seats leaves the
    // number of riders as it was.
    ++occupiedLinks;
    refreshNeutral();
    return &links[size_t(index)];
}

bool CVehicleInstance::changeSeat(CVehicleLink& from, int index)
{
    if (!isValidLink(index) || links[size_t(index)].bone < 0 || !from.unit)
        return false;
    CVehicleLink& target = links[size_t(index)];
    // This also ends the reservation of a unit that has just walked up to this very seat.
    if (target.reservedUnit)
        releaseReservation(target);
    if (from.isPilotLink())
        pilot = nullptr;
    if (target.unit && target.unit != from.unit) {
        if (!isNetworkClient())
            return false;
        // detach lowers the occupied count by one, which is right: two riders held two seats, and
        // afterwards the mover alone holds one.
        detach(target);
    }
    CUnitInstance& unit = *from.unit;
    // Skipped when attachAt passes the same seat twice; otherwise the clearing below would wipe
    // the weapon sets it has just saved.
    if (&target != &from) {
        target.previousShortWeaponSet = std::move(from.previousShortWeaponSet);
        target.previousLongWeaponSet = std::move(from.previousLongWeaponSet);
        target.previousActiveWeaponSet = from.previousActiveWeaponSet;
        from.previousShortWeaponSet.clear();
        from.previousLongWeaponSet.clear();
        from.unit = nullptr;
    }
    target.unit = &unit;
    unit.setVehicleLink(&target);
    unit.setRidingVehicle(this);
    // Puts the rider at the vehicle's own position for now; placeRiders moves it to the seat's
    // bone at the next update.
    unit.set_position(get_position());
    if (target.isPilotLink()) {
        installDirectorOn(*this, CUnitDirector::SLAVE);
        change_to_behaviour(CBehaviour::ON_DESTINATION);
        pilot = &unit;
    } else if (!pilot) {
        // Reached when a passenger sits down with nobody steering, which includes a pilot who has
        // just moved to another seat. With a pilot in place the director is left alone.
        installDirectorOn(*this, CUnitDirector::IDLE);
    }
    // Raised for a move between seats as well as for a fresh rider.
    raiseVehicleEvent(unit, CEventVehicle::kGetOn);
    return true;
}

void CVehicleInstance::detach(CVehicleLink& link)
{
    if (!link.unit)
        return;
    CUnitInstance& unit = *link.unit;
    if (!isNetworkClient())
        if (CScripter* scripter = game() ? game()->getScripter() : nullptr)
            scripter->queueCallVehicleUnit(kDetachedHook, this, &unit);
    unit.setVehicleLink(nullptr);
    unit.setRidingVehicle(nullptr);
    if (link.isPilotLink()) {
        setPointDestinationTracker();
        installDirectorOn(*this, CUnitDirector::IDLE);
        pilot = nullptr;
    }
    restoreWeaponSets(unit, link);
    standBeside(unit);
    // Must come before refreshNeutral, which would otherwise still count the unit that is leaving.
    link.unit = nullptr;
    --occupiedLinks;
    refreshNeutral();
    raiseVehicleEvent(unit, CEventVehicle::kGetOff);
}

void CVehicleInstance::detachAll()
{
    // detach empties a seat but never adds or removes one, so the loop stays valid.
    for (CVehicleLink& link : links)
        if (link.unit)
            detach(link);
}

// The seat's weapon goes back with the seat: the rider takes up its own two
// sets again, each listing itself as it is taken, and ends with the one it
// held when it sat down.
void CVehicleInstance::restoreWeaponSets(CUnitInstance& unit, CVehicleLink& link)
{
    CUnitStats& stats = *unit.getStats();
    stats.shortWeaponSet.clear();
    stats.longWeaponSet.clear();
    unit.equip_weapons(link.previousShortWeaponSet);
    link.previousShortWeaponSet.clear();
    unit.equip_weapons(link.previousLongWeaponSet);
    link.previousLongWeaponSet.clear();
    unit.equip_weapon_set(link.previousActiveWeaponSet);
}

void CVehicleInstance::standBeside(CUnitInstance& unit)
{
    const TPoint side = angle2vector(get_yaw() + PI_F * 0.5f);
    // The unit goes a quarter turn off the facing, just far enough for the two bodies to touch:
    // radii of 0.5 and 1.5 put it 2 away. The ground there may lie at another height, hence the
    // placing below.
    unit.set_position(get_position() + side * (unit.getRadius() + getRadius()));
    if (game())
        game()->placeOnGround(unit);
}

void CVehicleInstance::raiseVehicleEvent(const CUnitInstance& unit, int which) const
{
    if (!unit.throwsEvents())
        return;
    if (CEventDispatcher* dispatcher = game() ? game()->getEventDispatcher() : nullptr)
        dispatcher->dispatch(CEventVehicle(which));
}

// Lets the session, when there is one, install the director; calling installDirector on the unit
// directly would bypass it.
void CVehicleInstance::installDirectorOn(CUnitInstance& unit, int type) const
{
    if (CNetSession* session = game() ? game()->getSession() : nullptr)
        session->installDirector(&unit, type);
    else
        unit.installDirector(type);
}

// ---------------------------------------------------------------------------
// Reservations

void CVehicleInstance::reserve_unit_in_slot(CUnitInstance& unit, int index)
{
    if (!isValidLink(index))
        return;
    CVehicleLink& link = links[size_t(index)];
    if (link.reservedUnit || link.unit || unit.has_died())
        return;
    link.reservedUnit = &unit;
    installDirectorOn(unit, CUnitDirector::SLAVE);
    // With no time left, the next update runs searchRiders whatever its dt, so the unit is sent to
    // its seat without waiting for the next regular search.
    setRemainingTimeToThink(0.0f);
}

void CVehicleInstance::releaseReservation(CVehicleLink& link)
{
    CUnitInstance* unit = link.reservedUnit;
    if (!unit)
        return;
    link.reservedUnit = nullptr;
    TDestination here;
    here.enabled = true;
    here.loc = unit->get_position();
    here.yaw = unit->get_yaw();
    here.yaw_type = TDestination::USE_DEST_YAW;
    unit->setDestination(here);
    installDirectorOn(*unit, CUnitDirector::IDLE);
}

void CVehicleInstance::dropForbiddenReservations()
{
    // Without a pilot there is nobody to ask who counts as a friend.
    if (is_neutral() || !pilot)
        return;
    const auto firstOccupied =
        std::find_if(links.begin(), links.end(), [](const CVehicleLink& link) { return link.unit != nullptr; });
    for (auto link = firstOccupied; link != links.end(); ++link)
        if (link->reservedUnit && !link->reservedUnit->is_my_friend(*pilot))
            releaseReservation(*link);
}

// ---------------------------------------------------------------------------
// The frame

void CVehicleInstance::update(float dt)
{
    placeRiders();
    // The search is due when the remaining time runs out within this frame: with 0.02 left and a
    // dt of 0.033 it runs now. A dead vehicle still places its riders but looks for no new ones.
    if (dt >= getRemainingTimeToThink() && !has_died())
        searchRiders();
    CUnitInstance::update(dt);
}

void CVehicleInstance::placeRiders()
{
    const CModelInstance* body = getModel();
    TMatrix turn;
    turn.setRotationY(get_yaw());
    for (CVehicleLink& link : links) {
        if (!link.unit)
            continue;
        // The bone is tested here because readLinkStatus may seat a rider in a seat without one.
        const TPoint bone = body && link.bone >= 0 ? body->getBonePosition(link.bone) : TPoint();
        // The bone's position is relative to the model, so it is turned by the vehicle's yaw
        // before the vehicle's position is added.
        link.unit->set_position(get_position() + turn.transformNormal(bone));
        link.unit->set_yaw(wrap_angle(get_yaw() + link.deltaYaw));
        link.unit->updateVolumeEvents();
    }
}

void CVehicleInstance::searchRiders()
{
    // Seats without bone take nobody: counting them would look for riders
    // no seat can hold.
    const int freeLinks = int(std::count_if(links.begin(), links.end(), [](const CVehicleLink& link) {
        return !link.unit && !link.reservedUnit && link.bone >= 0;
    }));
    const CSquadron* squadron = getSquadron();
    if (freeLinks > 0 && squadron && squadron->searchRaiders)
        reserveNearbyRiders(freeLinks);
    // Runs after the new reservations, so a unit reserved just now gets its destination in the
    // same search. It also serves reservations made through reserve_unit_in_slot when the squadron
    // does not search riders.
    for (CVehicleLink& link : links)
        if (link.reservedUnit)
            walkUpOrSit(link);
}

bool CVehicleInstance::canBeReserved(CUnitInstance& unit) const
{
    if (&unit == this || unit.isVehicle() || unit.is_neutral() || unit.is_wizard())
        return false;
    if (pilot && unit.getSquadron() != pilot->getSquadron())
        return false;
    if (unit.getVehicleLink() || unit.get_tracker())
        return false;
    // A unit that took up another weapon for a while is busy with it.
    const CWeaponController* weapon = unit.getWeaponController();
    if (weapon && weapon->getParent())
        return false;
    // A reserved unit whose director changed loses its seat this search; it
    // must not take another one at the same time.
    for (const CVehicleLink& link : links)
        if (link.reservedUnit == &unit)
            return false;
    // Reserving replaces the unit's director with SLAVE, so only units under these two directors
    // are taken; one under another director keeps its task.
    const int director = unit.getDirectorType();
    return director == CUnitDirector::IDLE || director == CUnitDirector::PURSUIT;
}

void CVehicleInstance::reserveNearbyRiders(int freeLinks)
{
    CUnitGrid* grid = game() ? game()->getUnitGrid() : nullptr;
    if (!grid)
        return;
    const float radius = game()->getOptions().distanceToSearchRiders;
    std::vector<CUnitInstance*> candidates;
    grid->collectInCircle(get_position(), radius, TAnyUnitFilter(), false, candidates);
    for (CUnitInstance* unit : candidates) {
        if (freeLinks <= 0)
            return;
        if (!canBeReserved(*unit))
            continue;
        // Asked again for each unit, since the reservation before took the seat found then: with
        // seats 1 and 3 free, the first two units that fit get 1 and 3.
        const int index = findFreeLink();
        if (index < 0)
            return;
        reserve_unit_in_slot(*unit, index);
        --freeLinks;
    }
}

void CVehicleInstance::walkUpOrSit(CVehicleLink& link)
{
    CUnitInstance& unit = *link.reservedUnit;
    // Installing another director on the walking unit is thus enough to cancel its reservation, as
    // is its finding a seat elsewhere or this seat being filled meanwhile.
    if (unit.has_died() || unit.getDirectorType() != CUnitDirector::SLAVE || link.unit || unit.getVehicleLink()) {
        releaseReservation(link);
        return;
    }
    // The limit is squared: 25 means a distance of 5. At exactly 5 the unit already sits down.
    if (planarDistanceSquared(unit.get_position(), contactCentre) > kSeatingDistanceSquared) {
        TPoint away = unit.get_position() - get_position();
        away.y = 0.0f;
        const float length = std::sqrt(away.x * away.x + away.z * away.z);
        // A unit exactly at the vehicle's centre has no direction to come from; the test avoids
        // dividing by zero and leaves the vehicle's own position as its goal.
        if (length > 0.0f)
            away = away * (1.0f / length);
        TDestination approach;
        approach.enabled = true;
        // The goal lies on the side the unit comes from: radii of 0.5 and 1.5 plus the margin of
        // 0.5 put it 2.5 from the vehicle's position. It is worked out anew at each search, so it
        // follows a vehicle that moves.
        approach.loc = get_position() + away * (unit.getRadius() + getRadius() + kApproachMargin);
        approach.yaw_type = TDestination::FACE_DEST_LOC;
        unit.setDestination(approach);
        return;
    }
    int index = link.id;
    CVehicleLink* pilotSeat = pilotLink();
    // The first to arrive at a vehicle without pilot takes the reins.
    if (link.passenger && !pilot && pilotSeat) {
        // The two seats trade reservations, so a unit still on its way to the pilot's seat gets
        // this one instead of losing its place. If nobody had reserved the pilot's seat, this one
        // simply becomes free.
        link.reservedUnit = pilotSeat->reservedUnit;
        pilotSeat->reservedUnit = &unit;
        index = pilotSeat->id;
    }
    attachAt(unit, index);
    // Asked after the seating, because the unit may just have become the pilot whose friendships
    // decide.
    dropForbiddenReservations();
}

void CVehicleInstance::attachNearbyRiders()
{
    CUnitGrid* grid = game() ? game()->getUnitGrid() : nullptr;
    if (!grid)
        return;
    std::vector<CUnitInstance*> candidates;
    grid->collectInCircle(get_position(), kGatheringRadius, TNotFilter<TVehicleFilter>{TVehicleFilter()}, false,
                          candidates);
    for (CUnitInstance* unit : candidates) {
        // Ends at once for a vehicle without links. Seats without bone keep the count below the
        // total; findLinkFor then gives -1 and the remaining units are passed over.
        if (occupiedLinks >= int(links.size()))
            return;
        if (unit->getVehicleLink())
            continue;
        const int index = findLinkFor(*unit);
        if (index >= 0)
            attachAt(*unit, index);
    }
}

// ---------------------------------------------------------------------------
// Behaviours and sides

void CVehicleInstance::change_to_behaviour(int behaviour)
{
    CUnitInstance::change_to_behaviour(behaviour);
    // Loading a shot stays with the vehicle; no rider takes it up.
    if (behaviour == CBehaviour::LOADING_SHOOT)
        return;
    for (CVehicleLink& link : links) {
        CUnitInstance* rider = link.unit;
        if (!rider)
            continue;
        const TBehaviourEntry* current = rider->getCurrentBehaviour();
        const int riderBehaviour = current ? current->behaviourId : int(CBehaviour::NONE);
        // A rider already in this behaviour is left alone, so it does not start again.
        if (riderBehaviour == behaviour)
            continue;
        // An impact shakes every rider. Anything else goes to the rider in the pilot's seat alone,
        // and not while that rider fights; passengers keep what they are doing.
        if (behaviour == CBehaviour::IMPACT || (link.isPilotLink() && riderBehaviour != CBehaviour::FIGHT))
            rider->change_to_behaviour(behaviour);
    }
}

void CVehicleInstance::stun(int kind, float seconds, const TPoint& point)
{
    for (CVehicleLink& link : links)
        if (link.unit)
            link.unit->stun(kind, seconds, point);
    // The vehicle itself is not stunned, only held in place, and for its own fixed time: a stun of
    // 3 seconds still holds it for 10.
    stopAtCurrentPosition(kStunStandTime);
}

bool CVehicleInstance::isImmune() const
{
    const CSquadron* squadron = getSquadron();
    if (squadron && squadron->isImmortal)
        return true;
    // God mode covers the vehicle if it or its pilot is a player's unit; a player's unit riding as
    // a passenger does not protect it.
    return game() && game()->godMode && (game()->isPlayerUnit(this) || game()->isPlayerUnit(pilot));
}

// Needs a definition, which receiveDamage tests first. The yaw is the way the blow travels, so a
// blow against the facing differs from it by about PI and hits the front, and one along the facing
// differs by about 0 and hits the rear. With both angles at 0.5, differences beyond 2.64 are
// front, those under 0.5 rear, and the sign picks left or right for the rest.
int CVehicleInstance::impactFromSide(float hitYaw) const
{
    const float side = wrap_angle(hitYaw - get_yaw());
    if (std::fabs(side) > PI_F - definition->frontImpactAngle)
        return CBehaviour::VEHICLE_IMPACT_FRONT;
    if (std::fabs(side) < definition->rearImpactAngle)
        return CBehaviour::VEHICLE_IMPACT_REAR;
    return side < 0.0f ? CBehaviour::VEHICLE_IMPACT_LEFT : CBehaviour::VEHICLE_IMPACT_RIGHT;
}

void CVehicleInstance::receiveDamage(float damage, float hitYaw, CUnitInstance* attacker)
{
    if (isNetworkClient() || isImmune())
        return;
    setStateChanged();
    // The threshold itself counts as heavy: at 30, a blow of 30 on a light vehicle is directional
    // and one of 29 is not. Heavy vehicles never take this branch.
    const bool directional = light && definition && damage >= definition->heavyImpactThreshold;
    if (directional)
        change_to_behaviour(impactFromSide(hitYaw));
    CUnitStats& stats = *getStats();
    stats.life -= damage;
    if (stats.life <= 0.0f) {
        // Held at zero so that the life sent below is not negative.
        stats.life = 0.0f;
        // Set before die, so the killer is already known while the death is handled.
        setKiller(attacker);
        die(true);
    } else if (!directional) {
        playDamageImpact(damage);
    }
    if (isAttacking())
        stopAttack();
    sendLifeAndMana();
}

// The impact the table names for the director's alert variant, the
// animation chosen by the damage.
void CVehicleInstance::playDamageImpact(float damage)
{
    const CBehavioursTable* table = getBehavioursTable();
    const CModelInstance* body = getModel();
    if (!table || !body)
        return;
    // The level is clamped to the table's variants, so one beyond the last reads the last; without
    // a director the first is used.
    const int variant = getDirector() ? std::clamp(getDirector()->getAlertLevel(), 0, CBehavioursTable::ALERT_LEVELS - 1) : 0;
    const int type = table->getEntry(CBehaviour::IMPACT, variant).animationType;
    // The table may name a type this model does not have; then no impact plays, though the damage
    // has been taken.
    if (type < 0 || type >= body->getCoreModel().getAnimationTypeCount())
        return;
    // Chosen before the behaviour changes, so the choice is in place when the impact starts.
    setPreferredActionId(body->getCoreModel().getRandomAnimationWithValue(type, damage));
    // As an IMPACT this is passed on to all riders, while the directional impacts reach only the
    // pilot's seat.
    change_to_behaviour(CBehaviour::IMPACT);
}

float CVehicleInstance::getImpactDamage() const
{
    return definition ? definition->heavyImpactDamage : 0.0f;
}

void CVehicleInstance::releaseCombatState()
{
    // detachAll touches seated riders only, so units still walking up must be released separately
    // or they would stay under the SLAVE director.
    for (CVehicleLink& link : links)
        if (link.reservedUnit)
            releaseReservation(link);
    detachAll();
    CUnitInstance::releaseCombatState();
}

bool CVehicleInstance::is_my_enemy(const CUnitInstance& other) const
{
    // The first rider in seat order answers, who need not be the pilot: a passenger in a lower
    // seat is asked before one.
    const CUnitInstance* rider = getFirstRider();
    return rider && rider->is_my_enemy(other);
}

bool CVehicleInstance::is_my_friend(const CUnitInstance& other) const
{
    const CUnitInstance* rider = getFirstRider();
    return rider && rider->is_my_friend(other);
}

// ---------------------------------------------------------------------------
// Status

void CVehicleInstance::writeLinkStatus(std::ostream& stream) const
{
    for (const CVehicleLink& link : links) {
        if (!link.unit)
            continue;
        stream << "<vehicle_link ";
        writeLinkAttribute(stream, "id", link.id);
        writeLinkAttribute(stream, "unit_id", link.unit->get_net_id());
        writeLinkAttribute(stream, "delta_yaw", link.deltaYaw);
        // Escaped because a quote inside the text would otherwise end the attribute early.
        writeLinkAttribute(stream, "previous_short_weapon_set", escapeXMLText(link.previousShortWeaponSet));
        writeLinkAttribute(stream, "previous_long_weapon_set", escapeXMLText(link.previousLongWeaponSet));
        writeLinkAttribute(stream, "previous_active_weapon_set", link.previousActiveWeaponSet);
        stream << "/>\n";
    }
}

// Restores a seat without the effects of attachAt: nobody is put out, no director is installed, no
// event is raised and the rider is not moved until placeRiders runs.
void CVehicleInstance::readLinkStatus(CUnitInstance& rider, const CXMLAttributes& attributes)
{
    const int index = attributes.getInt("id", -1);
    if (!isValidLink(index)) {
        logWarning("VehicleInstance: vehicle %d has no link %d for unit %d", get_net_id(), index, rider.get_net_id());
        return;
    }
    CVehicleLink& link = links[size_t(index)];
    // Reading the same line twice changes nothing; going on would count the rider a second time.
    if (link.unit == &rider)
        return;
    if (isCarriedBy(rider)) {
        logWarning("VehicleInstance: unit %d carries vehicle %d; it is not seated in it", rider.get_net_id(),
                   get_net_id());
        return;
    }
    if (link.unit || rider.getVehicleLink()) {
        logWarning("VehicleInstance: link %d of vehicle %d is taken; unit %d is not seated", index, get_net_id(),
                   rider.get_net_id());
        return;
    }
    link.unit = &rider;
    if (link.isPilotLink())
        pilot = &rider;
    rider.setVehicleLink(&link);
    rider.setRidingVehicle(this);
    const float deltaYaw = attributes.getFloat("delta_yaw", 0.0f);
    // A yaw that is not a finite number would spread to the rider's own yaw at every update, so it
    // becomes 0.
    link.deltaYaw = std::isfinite(deltaYaw) ? deltaYaw : 0.0f;
    // Taken from the status and not from the rider, whose current sets may be the seat's weapons;
    // restoreWeaponSets gives these back when the rider leaves.
    link.previousShortWeaponSet = attributes.getString("previous_short_weapon_set", "");
    link.previousLongWeaponSet = attributes.getString("previous_long_weapon_set", "");
    link.previousActiveWeaponSet = attributes.getInt("previous_active_weapon_set", 0);
    ++occupiedLinks;
    refreshNeutral();
}
