// The collision registration of a loaded level: every obstacle and trigger
// of the level enters the broad-phase grid that moving objects look up.
#include <string>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/StaticMeshes/ConcaveShape.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Trees/Forest.h"
#include "engine/Trees/TreeInstance.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/items/ItemManager.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/waypoints/PolygonShape.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"
#include "models/animated/AnimatedMeshManager.h"
#include "models/skinned/ModelManager.h"

namespace {

// Walls stand this much above the flags that outline them.
constexpr float kWallHeight = 5.0f;

} // namespace

// The shape goes straight to the grid and is not kept in `shapes`, so enableMeshes cannot find a
// shape by name that was registered through this call alone.
void CGame::registerInCollisionGrid(CCollisionShape* shape)
{
    collisionGrid->add(shape);
}

// Mesh and waypoint outlines are first gathered in `shapes`, which owns them, and then enter the
// grid in one counted loop. Volumes, trees and items are entered from their managers' own lists
// and never pass through `shapes`.
void CGame::registerCollisions()
{
    CEngine* engine = CEngine::instance();
    const CTerrain* terrain = engine->getTerrain();
    // The terrain may be null or invalid; the grid is then still initialised, with equal corners
    // and 0 cells, before anything is added.
    if (terrain && terrain->isValid())
        collisionGrid->init(terrain->getMin(), terrain->getMax(), terrain->getNumCells());
    else
        collisionGrid->init(TPoint(), TPoint(), 0);
    // This destroys the outlines of an earlier registration, so plain pointers taken from `shapes`
    // before this point must not be used again.
    shapes.clear();
    // The margin is set ahead of registerMeshObstacles, because that call already adds collision
    // meshes to the grid.
    collisionGrid->setMargin(engine->getModels()->getLargestCollisionRadius());

    registerMeshObstacles();
    registerWaypointObstacles();

    // The total is taken once both register calls have filled `shapes`; with 3 outlines the loop
    // reports 1, 2 and 3 of 3.
    const int total = int(shapes.size());
    engine->reportProgressStep("Registering " + std::to_string(total) + " collisions ( Shapes )...");
    for (int done = 0; done < total; ++done) {
        collisionGrid->add(shapes[size_t(done)].get());
        engine->reportProgress(done + 1, total);
    }

    const CVolumeManager::VVolumes& volumes = volumeManager->getVolumes();
    engine->reportProgressStep("Registering " + std::to_string(volumes.size()) + " collisions ( Volumes )...");
    for (const auto& volume : volumes)
        collisionGrid->add(volume.get());

    const std::vector<CTreeInstance*>& trees = engine->getForest()->getTreeInstances();
    engine->reportProgressStep("Registering " + std::to_string(trees.size()) + " collisions ( Trees )...");
    for (CTreeInstance* tree : trees)
        if (tree->get_radius() > 0.0f)
            collisionGrid->add(tree);

    // This count feeds the progress text alone; the item manager enters its items itself below.
    int automaticItems = 0;
    for (const auto& item : itemManager->getItems())
        automaticItems += item->getCoreItem()->isAutomaticPick() ? 1 : 0;
    engine->reportProgressStep("Registering " + std::to_string(automaticItems) + " collisions ( Items )...");
    itemManager->registerCollisions(*collisionGrid);
    engine->reportProgressStep("Registering collisions ( Animated Meshes )...");
    animatedMeshManager->rebuildAll();
}

// Switches the placed meshes and the obstacle outlines that bear the name, each match and not just
// the first. Without an engine or a mesh manager the outlines are still switched.
void CGame::enableMeshes(const std::string& name, bool on)
{
    CEngine* engine = CEngine::instance();
    if (StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr)
        for (CSpatialElem* element : meshes->getInstances()) {
            auto* instance = dynamic_cast<CMeshInstance*>(element);
            if (instance && instance->getName() == name)
                instance->setEnabled(on);
        }
    // A switched-off outline stays in `shapes`, so a later call with the same name can switch it
    // on again.
    for (const auto& shape : shapes)
        if (shape->getName() == name)
            shape->enabled = on;
}

// The obstacle outlines of the placed static meshes, and their collision
// meshes.
void CGame::registerMeshObstacles()
{
    for (CSpatialElem* element : CEngine::instance()->getStaticMeshes()->getInstances()) {
        const auto* instance = dynamic_cast<const CMeshInstance*>(element);
        if (!instance)
            continue;
        // createObstacleShapes hands out plain pointers; `shapes` takes ownership of each one
        // here.
        for (CPolygonShape* polygon : instance->createObstacleShapes())
            shapes.emplace_back(polygon);
        // The collision mesh goes directly to the grid, so it is neither owned by `shapes` nor
        // part of the shape count reported by registerCollisions.
        if (CollisionableMeshInstance* collision = instance->getCollisionInstance())
            collisionGrid->add(collision);
    }
}

// Walls and bot limiters drawn as waypoints become closed obstacles standing
// above their flags.
void CGame::registerWaypointObstacles()
{
    for (const auto& waypoint : waypointManager->getWaypoints()) {
        // Either flag is enough: a bot limiter that is no wall gets an outline too.
        if (!waypoint->is_wall && !waypoint->bot_limiter)
            continue;
        auto polygon = std::make_unique<CPolygonShape>();
        polygon->setDamaging(waypoint->damages);
        polygon->setBotLimiter(waypoint->bot_limiter);
        waypointManager->fillPolygon(waypoint->name, *polygon);
        // Fewer than three flags outline nothing an element could bump into;
        // without edges the outline would overlap every circle.
        if (polygon->getEdges().empty()) {
            logWarning("CGame: wall waypoint '%s' has fewer than 3 flags; it stops nothing", waypoint->name.c_str());
            continue;
        }
        polygon->raiseEdges(kWallHeight);
        // A convex outline is moved into `shapes` as it is. Any other is turned into a
        // ConcaveShape, and the source polygon is destroyed at the end of this pass.
        if (polygon->isConvex())
            shapes.push_back(std::move(polygon));
        else
            shapes.push_back(std::make_unique<ConcaveShape>(*polygon));
    }
}
