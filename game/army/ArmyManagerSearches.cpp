// The army manager's searches around a unit: the enemy a unit should fight,
// the nearest unit it can engage, its nearest friend and vehicle, and the
// units that attack it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/math/Angles.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"

namespace {

// Answers who a unit should fight, follow or board, mostly by filtering the unit grid within a
// circle and keeping the nearest match. findEnemyFor tries the enemy chosen by the unit's squadron
// first and then the squadrons met around it, handing each to findEnemyInSquadron. That method
// pairs units by their place across the two fronts, and turns to findNearestEngageable once the
// squadrons overlap. The search for attackers walks the unit table instead of the grid.
float distanceSquared(const TPoint& a, const TPoint& b)
{
    const TPoint d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The offset along the side axis, height ignored.
float across(const TPoint& position, const TPoint& centre, const TPoint& side)
{
    // The result is signed. For a side axis along x and a centre at x = 10, a unit at x = 13 gives
    // 3 and one at x = 8 gives -2.
    return (position.x - centre.x) * side.x + (position.z - centre.z) * side.z;
}

TPoint boxCentre(const CVolAABBox& box)
{
    return (box.worldMin() + box.worldMax()) * 0.5f;
}

// The first unit found at the smallest squared distance from the point.
CUnitInstance* nearestOf(const std::vector<CUnitInstance*>& units, const TPoint& point)
{
    CUnitInstance* nearest = nullptr;
    float best = 0.0f;
    for (CUnitInstance* unit : units) {
        const float distance = distanceSquared(unit->get_position(), point);
        if (!nearest || distance < best) {
            nearest = unit;
            best = distance;
        }
    }
    return nearest;
}

} // namespace

// Returns null when nothing suitable is found. The squadron's own chosen enemy is tried without
// regard to the search radius.
CUnitInstance* CArmyManager::findEnemyFor(CUnitInstance& unit, bool allowObserving)
{
    if (units.empty())
        return nullptr;
    CSquadron* own = unit.getSquadron();
    if (CSquadron* enemySquadron = own ? own->getEnemySquadron() : nullptr)
        if (CUnitInstance* found = findEnemyInSquadron(unit, *enemySquadron, allowObserving))
            return found;
    // The larger reach counts: a perception radius of 50 and a vision depth of 80 search within
    // 80.
    const float radius = std::max(unit.getPerceptionRadius(), unit.getPerception().visionDepth);
    // A squadron that gave nothing once gives nothing again; the walk ends
    // at the first squadron that gives an enemy.
    std::vector<const CSquadron*> tried;
    // Units without a squadron must be filtered out here, because take below dereferences the
    // squadron. Both lambdas share the tried list, so a squadron is ruled out as soon as take has
    // recorded it.
    const auto untriedEnemies = [&unit, &tried](const CUnitInstance& other) {
        if (&other == &unit || !unit.is_my_enemy(other))
            return false;
        const CSquadron* squadron = other.getSquadron();
        return squadron && std::find(tried.begin(), tried.end(), squadron) == tried.end();
    };
    CUnitGrid::TCellBox window;
    const bool windowed = findEnemyCells(unit, window);
    // An empty window means that no cell holds an enemy, so the walk can be spared. It has meaning
    // only when findEnemyCells returned true.
    if (windowed && window.isEmpty())
        return nullptr;
    CUnitInstance* enemy = nullptr;
    // Returning true ends the walk, so enemy keeps the first success and is null if each squadron
    // tried gave nothing.
    const auto take = [&](CUnitInstance* other) {
        CSquadron& squadron = *other->getSquadron();
        enemy = findEnemyInSquadron(unit, squadron, allowObserving);
        tried.push_back(&squadron);
        return enemy != nullptr;
    };
    unitGrid.searchInCircle(unit.get_position(), radius, untriedEnemies, false, take, windowed ? &window : nullptr);
    return enemy;
}

// A unit on foot fights every unit whose side differs from its own, and a
// vehicle whose driver's side does. False when the unit's own judgement (a
// vehicle's) is not the sides' alone.
bool CArmyManager::findEnemyCells(const CUnitInstance& unit, CUnitGrid::TCellBox& cells) const
{
    // The cells are left untouched on this path; the caller must then search without a window.
    if (unit.isVehicle())
        return false;
    cells = unitGrid.enemyCellsOf(unit.getSquadronSide());
    return true;
}

// Matches places in the line: a unit on the right of its squadron is given an enemy at a similar
// share of the enemy's width, which spreads the targets over the front. Returns null if the unit
// has no squadron or the enemy has nobody alive.
CUnitInstance* CArmyManager::findEnemyInSquadron(CUnitInstance& unit, CSquadron& enemy, bool allowObserving)
{
    CSquadron* own = unit.getSquadron();
    if (!own)
        return nullptr;
    // Both bounds are brought up to date before the overlap test and the centres use them.
    own->updateBounds();
    enemy.updateBounds();
    if (enemy.get_alive_units_count() <= 0)
        return nullptr;
    // Overlapping squadrons have no clear front to compare places on, so nearness decides. The
    // unit found may then belong to a squadron other than the one passed in.
    if (own->getBounds().overlapsXZ(enemy.getBounds()))
        return findNearestEngageable(unit, allowObserving);
    const TPoint ownCentre = boxCentre(own->getBounds());
    const TPoint enemyCentre = boxCentre(enemy.getBounds());
    // Height is dropped, so the front is measured on the ground plane.
    TPoint facing(enemyCentre.x - ownCentre.x, 0.0f, enemyCentre.z - ownCentre.z);
    facing = facing * (1.0f / facing.length());
    const TPoint side = right_of(facing);

    // Units on the negative side do not widen the own squadron's extent.
    float ownExtent = 0.0f;
    for (const CUnitInstance* member : own->getUnits())
        ownExtent = std::max(ownExtent, across(member->get_position(), ownCentre, side));

    const std::vector<CUnitInstance*>& candidates = enemy.getUnits();
    // 0 marks a candidate to ignore, 1 one that may be attacked, and 2 one that is perceived but
    // may not be attacked.
    std::vector<int> flags(candidates.size(), 0);
    float enemyExtent = 0.0f;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const CUnitInstance& other = *candidates[i];
        if (!other.isVisibleToEnemies() || other.has_died() || !unit.canPerceive(other) || !unit.is_my_enemy(other))
            continue;
        flags[i] = unit.canEngage(other) == CUnitInstance::MAY_ATTACK ? 1 : 2;
        // Candidates marked 2 widen the extent as well, so places are shares of the whole
        // perceived front and not just of its attackable part.
        enemyExtent = std::max(enemyExtent, std::fabs(across(other.get_position(), enemyCentre, side)));
    }

    // With an extent of 0 the places are not finite: no difference is then
    // smaller than another and the first attackable unit stays chosen.
    const float place = across(unit.get_position(), ownCentre, side) / ownExtent;
    CUnitInstance* chosen = nullptr;
    float bestDifference = 0.0f;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (flags[i] != 1)
            continue;
        // With an own extent of 20, a unit at 10 has place 0.5. With an enemy extent of 40,
        // candidates at 16 and 30 have places 0.4 and 0.75; the differences are 0.1 and 0.25, so
        // the first is chosen.
        const float difference =
            std::fabs(across(candidates[i]->get_position(), enemyCentre, side) / enemyExtent - place);
        if (!chosen || difference < bestDifference) {
            chosen = candidates[i];
            bestDifference = difference;
        }
    }
    if (chosen || !allowObserving)
        return chosen;
    // Reached only when nothing can be attacked. Mark 2 does not say that observing is allowed, so
    // canEngage is asked again. The first match in list order is taken, whatever its place.
    for (size_t i = 0; i < candidates.size(); ++i)
        if (flags[i] == 2 && unit.canEngage(*candidates[i]) == CUnitInstance::MAY_OBSERVE)
            return candidates[i];
    return nullptr;
}

// An attackable unit goes before one that can merely be observed, even if it is farther away: with
// an observable unit at 5 and an attackable one at 30, the latter is returned. The reach is the
// perception radius alone, without the vision depth findEnemyFor considers.
CUnitInstance* CArmyManager::findNearestEngageable(const CUnitInstance& unit, bool allowObserving) const
{
    const auto engageable = [&](const CUnitInstance& other) {
        if (&other == &unit)
            return false;
        const int engagement = unit.canEngage(other);
        return engagement == CUnitInstance::MAY_ATTACK || (allowObserving && engagement == CUnitInstance::MAY_OBSERVE);
    };
    std::vector<CUnitInstance*> found;
    unitGrid.collectInCircle(unit.get_position(), unit.getPerceptionRadius(), engageable, false, found);
    if (!allowObserving)
        return nearestOf(found, unit.get_position());
    // The collected list mixes both kinds, so the attackable units are separated before distances
    // are compared.
    std::vector<CUnitInstance*> attackable;
    for (CUnitInstance* other : found)
        if (unit.canEngage(*other) == CUnitInstance::MAY_ATTACK)
            attackable.push_back(other);
    CUnitInstance* nearestAttackable = nearestOf(attackable, unit.get_position());
    // No attackable unit was collected if this falls back, so the nearest of those found is one to
    // observe.
    return nearestAttackable ? nearestAttackable : nearestOf(found, unit.get_position());
}

CUnitInstance* CArmyManager::findNearestFriend(const CUnitInstance& unit, float radius) const
{
    const auto friends = [&unit](const CUnitInstance& other) { return &other != &unit && unit.is_my_friend(other); };
    std::vector<CUnitInstance*> found;
    unitGrid.collectInCircle(unit.get_position(), radius, friends, false, found);
    return nearestOf(found, unit.get_position());
}

// Vehicles, and units that already have a vehicle or a link to one, get null, since they have no
// use for another.
CUnitInstance* CArmyManager::findNearestVehicle(const CUnitInstance& unit, float radius) const
{
    if (unit.isVehicle() || unit.get_vehicle() || unit.getVehicleLink())
        return nullptr;
    const auto vehicles = [&unit](const CUnitInstance& other) { return &other != &unit && other.isVehicle(); };
    std::vector<CUnitInstance*> found;
    unitGrid.collectInCircle(unit.get_position(), radius, vehicles, false, found);
    CUnitInstance* nearest = nullptr;
    float best = 0.0f;
    for (CUnitInstance* vehicle : found) {
        const TPoint d = vehicle->get_position() - unit.get_position();
        // Height is ignored here, unlike in nearestOf. A vehicle offset by 3 in x and 10 in height
        // counts as 9 and beats one offset by 4 in x, which counts as 16.
        const float distance = d.x * d.x + d.z * d.z;
        if (!nearest || distance < best) {
            nearest = vehicle;
            best = distance;
        }
    }
    return nearest;
}

// Attackers are appended in slot order and the vector is not cleared, so a caller can gather those
// of several units. Distance plays no part; what counts is whom each unit has as its enemy.
void CArmyManager::getAttackersOf(const CUnitInstance& unit, std::vector<CUnitInstance*>& attackers,
                                  bool includeObservers) const
{
    for (CUnitInstance* other : units)
        if (other && other->getEnemy() == &unit && (includeObservers || !other->isObserver()))
            attackers.push_back(other);
}
