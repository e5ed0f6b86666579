/*
 * Turns the camera's view into a segment, then searches around that segment for a unit to mark.
 * Picking runs both halves; aiming stops after the first and only keeps the end point, leaving the
 * marked unit alone. The search can also be run on a ready-made segment. The marked unit is
 * remembered between calls, so its highlight can be taken off before another is given out.
 */
#include "game/army/UnitScan.h"

#include <cmath>
#include <set>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/cameras/Camera.h"
#include "engine/math/SpatialElem.h"
#include "game/Game.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"
#include "game/waypoints/CollisionGrid.h"

void CUnitScan::pick(const CCamera& camera, CUnitInstance& player)
{
    CGame* game = CGame::instance();
    TPoint start, end;
    if (!game || !game->getUnitGrid() || !buildSegment(camera, player, start, end))
        return;
    chooseTarget(start, end, player, *game->getUnitGrid());
}

void CUnitScan::aim(const CCamera& camera, const CUnitInstance& player)
{
    TPoint start, end;
    if (CGame::instance() && buildSegment(camera, player, start, end))
        endPoint = end;
}

void CUnitScan::unmarkTarget()
{
    if (CUnitInstance* marked = target.get())
        marked->setSelectionIndicator(0);
    forgetTarget();
}

bool CUnitScan::buildSegment(const CCamera& camera, const CUnitInstance& player, TPoint& start, TPoint& end) const
{
    const TPoint& eye = camera.getPosition();
    const TPoint& direction = camera.getFront();
    const TPoint toPlayer = player.get_position() - eye;
    // Moves the start out along the view by the level distance from eye to player, so what stands
    // between them is not picked. A player 3 away in x and 4 in z gives a start 5 along the view;
    // height is left out.
    start = eye + direction * std::sqrt(toPlayer.x * toPlayer.x + toPlayer.z * toPlayer.z);
    const CTerrain* terrain = CEngine::instance() ? CEngine::instance()->getTerrain() : nullptr;
    if (!terrain || !terrain->intersectRay(start, direction, end))
        end = start + direction * (scanLength > 0.0f ? scanLength : kUnlimitedLength);
    TPoint segment = end - start;
    // Cuts back a ground hit beyond the reach: with a scanLength of 30 and a hit at 45, the end
    // moves to 30 from the start. The length is at least scanLength here, so normalize never gets
    // a zero segment.
    if (scanLength > 0.0f && segment.length() >= scanLength) {
        segment.normalize();
        end = start + segment * scanLength;
    }
    // The probe's step is the segment: the collision grid clips it at the
    // first obstacle; a free segment ends on the ground.
    CSpatialElem probe;
    probe.set_position(start);
    probe.set_position(end);
    // Used without a test, because pick and aim both make sure of a game before they call.
    CGame* game = CGame::instance();
    CCollisionGrid* obstacles = game->getCollisionGrid();
    if (!obstacles || obstacles->intersectSegment(probe) == -1)
        game->placeOnGround(probe);
    end = probe.get_position();
    return true;
}

void CUnitScan::chooseTarget(const TPoint& start, const TPoint& end, CUnitInstance& player, const CUnitGrid& grid)
{
    endPoint = end;
    unmarkTarget();
    const TPoint centre = (start + end) * 0.5f;
    // The segment is the diameter of the circle: a length of 20 gives a radius of 10 around the
    // middle. This only gathers candidates; intersectsSegment decides below.
    const float radius = (end - start).length() * 0.5f;
    const TExcludeUnitFilter notPlayer{&player};
    const TExcludeUnitFilter notRide{player.get_vehicle()};
    const TNotFilter<TSquadronFilter> notSquadron{{squadron}};
    const auto outside = TAndFilter<TAndFilter<TExcludeUnitFilter, TExcludeUnitFilter>, TNotFilter<TSquadronFilter>>{
        {notPlayer, notRide}, notSquadron};
    std::set<CUnitInstance*> found;
    // Stays in force for allies and for the mixed filter, where an enemy gets it too. NOBODY
    // collects nothing, so the scan ends without a target.
    int highlight = kFriendHighlight;
    if (scanFilter == ENEMIES) {
        grid.collectInCircle(centre, radius, TAndFilter<decltype(outside), TEnemyOfFilter>{outside, {&player}}, false,
                             found);
        highlight = kEnemyHighlight;
    } else if (scanFilter == ALLIES) {
        grid.collectInCircle(
            centre, radius,
            TAndFilter<decltype(outside), TAndFilter<TFriendOfFilter, TOwnerTagFilter>>{outside, {{&player}, {ownerTag}}},
            false, found);
    } else if (scanFilter == ENEMIES_AND_ALLIES) {
        grid.collectInCircle(centre, radius, outside, false, found);
    }
    const TPoint delta = end - start;
    for (CUnitInstance* unit : found) {
        // An enemy must be visible to the player's side to be picked; units that are not enemies
        // need no such test.
        const bool seen = !player.is_my_enemy(*unit) || unit->isVisibleToEnemies();
        if (seen && unit->intersectsSegment(start, delta)) {
            target = TLiveRef<CUnitInstance>(unit);
            unit->setSelectionIndicator(highlight);
            return;
        }
    }
}
