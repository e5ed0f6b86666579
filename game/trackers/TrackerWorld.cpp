/*
 * Answers the trackers' questions by passing them to the running game or engine. Each query looks
 * these up anew and checks every link of the chain for null, so trackers also work before a level
 * is loaded or with no game at all; they then get flat ground, no terrain, no camera and no
 * waypoints.
 */
#include "game/trackers/TrackerWorld.h"

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "game/Game.h"
#include "game/waypoints/WaypointManager.h"

namespace {

// Sets the height without counting it as a move.
void setHeight(CSpatialElem& element, float height)
{
    TPoint position = element.get_position();
    position.y = height;
    element.setClippedPosition(position);
}

} // namespace

CTrackerWorld& CTrackerWorld::current()
{
    // One shared fallback, made at the first call, so callers get a valid reference even when the
    // game has no world installed.
    static CTrackerWorld standalone;
    CGame* game = CGame::instance();
    return game && game->getTrackerWorld() ? *game->getTrackerWorld() : standalone;
}

bool CTrackerWorld::updateElemPosition(CSpatialElem& element)
{
    if (CGame* game = CGame::instance())
        return game->updateElemPosition(element);
    // With no game there is no collision grid whose cell could change, hence false.
    setHeight(element, 0.0f);
    return false;
}

int CTrackerWorld::testMoveCollision(CSpatialElem& element)
{
    if (CGame* game = CGame::instance())
        return game->testMoveCollision(element);
    // The flat ground is at height 0: an element at 0.5 has hit nothing, while one at 0 or -0.2 is
    // put at 0 and reported as grounded.
    if (element.get_position().y > 0.0f)
        return -1;
    setHeight(element, 0.0f);
    return -3;
}

bool CTrackerWorld::isInsideTerrain(const TPoint& point) const
{
    const CEngine* engine = CEngine::instance();
    const CTerrain* terrain = engine ? engine->getTerrain() : nullptr;
    return terrain && terrain->isInside(point);
}

bool CTrackerWorld::findMeshNamedPoint(const std::string& meshName, const std::string& pointName, TPoint& position,
                                       TPoint& direction) const
{
    const CEngine* engine = CEngine::instance();
    const StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr;
    if (!meshes)
        return false;
    // An instance with the right name but without the point does not end the search, as a later
    // one of the same name may have it.
    for (CSpatialElem* element : meshes->getInstances()) {
        const auto* instance = dynamic_cast<const CMeshInstance*>(element);
        if (instance && instance->getName() == meshName && instance->get_named_point(pointName, position, direction))
            return true;
    }
    return false;
}

const CCamera* CTrackerWorld::getCurrentCamera() const
{
    const CEngine* engine = CEngine::instance();
    const TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    // Still null when the context exists but no camera has been set on it.
    return context ? context->camera : nullptr;
}

const CWaypoint* CTrackerWorld::getWaypoint(const std::string& name) const
{
    const CGame* game = CGame::instance();
    CWaypointManager* waypoints = game ? game->getWaypointManager() : nullptr;
    return waypoints ? waypoints->getWaypoint(name) : nullptr;
}
