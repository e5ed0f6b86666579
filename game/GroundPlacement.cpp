// The game object's ground placement, collision grid and volume events.
#include <vector>

#include "engine/Engine/Engine.h"
#include "engine/app/GroundHeight.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/render/DebugDraw.h"
#include "game/Game.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/items/ItemInstance.h"
#include "game/waypoints/PolygonShape.h"
#include "game/script/Event.h"
#include "game/script/EventDispatcher.h"
#include "game/script/Scripter.h"

namespace {

constexpr D3DCOLOR kSupportOutlineColour = 0xFFFFFF00;

float terrainHeightAt(const TPoint& point)
{
    const CEngine* engine = CEngine::instance();
    return engine ? engine->getTerrainHeight(point) : 0.0f;
}

} // namespace

// Starts at the terrain height and climbs to higher tops of non-blocking shapes that contain the
// point. With terrain at 2 and tops at 5 and 3, the element goes to 5 and the top at 3 is passed
// over; in the order 3, 5 it is lifted twice and both shapes react.
void CGame::placeOnGround(CSpatialElem& element)
{
    TPoint p = element.get_position();
    p.y = terrainHeightAt(p);
    if (!element.ignoresSupports() && collisionGrid) {
        element.setSupport(nullptr);
        if (const CCollisionGrid::VShapes* cell = collisionGrid->bucketAt(p)) {
            // A copy: a shape's reaction may touch the grid.
            const CCollisionGrid::VShapes shapes = *cell;
            for (CCollisionShape* shape : shapes) {
                if (shape->isBlocking() || !shape->containsPoint(p, 0.0f))
                    continue;
                const float top = shape->getHeightAt(p);
                if (top > p.y && top > 0.0f) {
                    p.y = top;
                    // The shape must find the element at its new height. Its reaction may move the
                    // element, so the position is read back before the next shape is compared.
                    element.set_position(p);
                    // Lifted onto this top, the element no longer stands on
                    // a lower one: the top it reacts with may carry it.
                    element.setSupport(nullptr);
                    shape->collide(element);
                    p = element.get_position();
                }
            }
        }
    }
    element.set_position(p);
}

// Returns whether the grid registration changed. The height comes from the support the element
// already has; no new support is searched for here as in placeOnGround.
bool CGame::updateElemPosition(CSpatialElem& element)
{
    const bool changed = collisionGrid && collisionGrid->updateRegistration(element);
    TPoint p = element.get_position();
    p.y = getGroundHeight(element);
    element.setClippedPosition(p);
    return changed;
}

bool CGame::updateUnitPosition(CUnitInstance& unit, std::string& lastVolumeName)
{
    const bool changed = updateElemPosition(unit);
    checkUnitVolumes(unit, lastVolumeName);
    return changed;
}

// Compares where the unit was with where it is, for the enabled shapes of its present cell, and
// acts on each crossing. Events are gathered first and handled afterwards, so no item, script or
// listener runs while the cell is being walked. lastVolumeName is the caller's memory between
// calls.
void CGame::checkUnitVolumes(CUnitInstance& unit, std::string& lastVolumeName)
{
    const CCollisionGrid::VShapes* cell = collisionGrid ? collisionGrid->bucketAt(unit.get_position()) : nullptr;
    if (!cell)
        return;
    const float radius = unit.get_radius();
    std::vector<CEventVolume> events;
    for (CCollisionShape* shape : *cell) {
        if (!shape->enabled)
            continue;
        const bool inNow = shape->containsPoint(unit.get_position(), radius);
        const bool inBefore = shape->containsPoint(unit.getPreviousPosition(), radius);
        if (inNow == inBefore)
            continue;
        if (inNow) {
            // Entering a volume with the name last entered raises nothing, so neighbouring shapes
            // sharing a name act as one on the way in.
            if (lastVolumeName != shape->getName()) {
                lastVolumeName = shape->getName();
                events.emplace_back(shape, CEventVolume::kEnter);
            }
        } else {
            lastVolumeName.clear();
            if (shape->getShapeKind() != COLLISION_SHAPE_ITEM)
                events.emplace_back(shape, CEventVolume::kLeave);
        }
    }

    const CSquadron* squadron = unit.getSquadron();
    const std::string squadronName = squadron ? squadron->get_name() : std::string();
    for (const CEventVolume& event : events) {
        CCollisionShape* shape = event.getShape();
        if (shape->getShapeKind() == COLLISION_SHAPE_ITEM) {
            if (CItemInstance* item = dynamic_cast<CItemInstance*>(shape))
                item->start_to_pick(&unit);
            // Forgetting the name lets the next entry count again; items reach neither the script
            // queue nor the dispatcher.
            lastVolumeName.clear();
            continue;
        }
        if (scripter)
            scripter->queueCall(event.getName(), &unit);
        if (eventDispatcher) {
            // Each crossing is dispatched twice, once with the squadron's name and once with an
            // empty one.
            eventDispatcher->dispatch(CEventVolume(event.getEnterOrLeave(), shape->getName(), squadronName));
            eventDispatcher->dispatch(CEventVolume(event.getEnterOrLeave(), shape->getName(), std::string()));
        }
    }
}

float CGame::getGroundHeight(const CSpatialElem& element) const
{
    bool onSupport = false;
    return getGroundHeightAndSupport(element, onSupport);
}

float CGame::getGroundHeightAndSupport(const CSpatialElem& element, bool& onSupport) const
{
    const TPoint& p = element.get_position();
    const float terrain = terrainHeightAt(p);
    const CCollisionShape* support = element.getSupport();
    const float top = support ? support->getHeightAt(p) : terrain;
    // Strictly higher: a top of 6 over terrain at 4 gives 6 and true, while a top equal to the
    // terrain gives the terrain and false.
    onSupport = support && top > terrain;
    return onSupport ? top : terrain;
}

// Returns the grid's answer, or -1 without a grid, while the element is above the terrain. At or
// below it, the element is set to terrain height and -3 replaces whatever the grid found.
int CGame::testMoveCollision(CSpatialElem& element)
{
    const int hit = collisionGrid ? collisionGrid->intersectSegment(element) : -1;
    TPoint p = element.get_position();
    const float terrain = terrainHeightAt(p);
    if (terrain < p.y)
        return hit;
    p.y = terrain;
    element.setClippedPosition(p);
    return -3;
}

void CGame::drawCollisionDebug(TRenderContext& context, const CSpatialElem& element)
{
    if (!collisionGrid)
        return;
    const TPoint& p = element.get_position();
    collisionGrid->drawCellLines(p);
    if (const CCollisionGrid::VShapes* cell = collisionGrid->bucketAt(p))
        for (CCollisionShape* shape : *cell)
            shape->renderDebug(context);
    if (const CPolygonShape* support = dynamic_cast<const CPolygonShape*>(element.getSupport())) {
        std::vector<TPathLineVertex> outline;
        for (const TOutlineEdge& edge : support->getEdges())
            outline.push_back(TPathLineVertex{edge.start, edge.start, false});
        drawPathLines(outline, kSupportOutlineColour);
    }
}

float CGame::getGroundHeight(const TPoint& point) const
{
    // The leading :: picks the free function; without it the call would find this very method and
    // never end.
    return ::getGroundHeight(point);
}

float CGame::getTerrainHeight(const TPoint& point) const
{
    return terrainHeightAt(point);
}

int CGame::intersectSegment(CSpatialElem& probe) const
{
    return collisionGrid ? collisionGrid->intersectSegment(probe) : -1;
}
