#include "game/army/UnitScan.h"

#include <cmath>
#include <set>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/SpatialElem.h"
#include "engine/render/RenderHelpers.h"
#include "game/Game.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"
#include "game/waypoints/CollisionGrid.h"

CUnitScan::CUnitScan() = default;
CUnitScan::~CUnitScan() = default;

void CUnitScan::start(int filter)
{
    scanning = true;
    scanFilter = filter;
}

CUnitInstance* CUnitScan::stop()
{
    scanning = false;
    CUnitInstance* found = target;
    clearTarget();
    return found;
}

void CUnitScan::clearTarget()
{
    if (target)
        target->setSelectionIndicator(0);
    target = nullptr;
}

void CUnitScan::update(float elapsed, const TRenderContext& context)
{
    CGame* game = CGame::instance();
    CUnitInstance* player = game ? game->getPlayerUnit() : nullptr;
    if (!scanning || !player)
        return;
    cursorAngle -= kCursorTurnSpeed * elapsed;
    TPoint start, end;
    if (!buildSegment(context, *player, start, end) || !game->getUnitGrid())
        return;
    chooseTarget(start, end, *player, squadron, ownerTag, *game->getUnitGrid());
}

bool CUnitScan::buildSegment(const TRenderContext& context, const CUnitInstance& player, TPoint& start,
                             TPoint& end) const
{
    const CCamera* camera = context.camera;
    if (!camera)
        return false;
    const TPoint& eye = camera->getPosition();
    const TPoint& direction = camera->getFront();
    const TPoint toPlayer = player.get_position() - eye;
    start = eye + direction * std::sqrt(toPlayer.x * toPlayer.x + toPlayer.z * toPlayer.z);
    const CTerrain* terrain = CEngine::instance() ? CEngine::instance()->getTerrain() : nullptr;
    if (!terrain || !terrain->intersectRay(start, direction, end))
        end = start + direction * scanLength;
    TPoint segment = end - start;
    if (scanLength > 0.0f && segment.length() >= scanLength) {
        segment.normalize();
        end = start + segment * scanLength;
    }
    // The probe's step is the segment: the collision grid clips it at the
    // first obstacle; a free segment ends on the ground.
    CSpatialElem probe;
    probe.set_position(start);
    probe.set_position(end);
    CGame* game = CGame::instance();
    CCollisionGrid* obstacles = game->getCollisionGrid();
    if (!obstacles || obstacles->intersectSegment(probe) == -1)
        game->placeOnGround(probe);
    end = probe.get_position();
    return true;
}

void CUnitScan::chooseTarget(const TPoint& start, const TPoint& end, CUnitInstance& player,
                             const CSquadron* leftOut, int tag, const CUnitGrid& grid)
{
    endPoint = end;
    clearTarget();
    if (scanFilter == OFF)
        return;
    const TPoint centre = (start + end) * 0.5f;
    const float radius = (end - start).length() * 0.5f;
    const TExcludeUnitFilter notPlayer{&player};
    const TExcludeUnitFilter notRide{player.get_vehicle()};
    const TNotFilter<TSquadronFilter> notSquadron{{leftOut}};
    const auto outside = TAndFilter<TAndFilter<TExcludeUnitFilter, TExcludeUnitFilter>, TNotFilter<TSquadronFilter>>{
        {notPlayer, notRide}, notSquadron};
    std::set<CUnitInstance*> found;
    int highlight = kFriendHighlight;
    if (scanFilter == ENEMIES) {
        grid.collectInCircle(centre, radius, TAndFilter<decltype(outside), TEnemyOfFilter>{outside, {&player}}, false,
                             found);
        highlight = kEnemyHighlight;
    } else if (scanFilter == FRIENDS) {
        grid.collectInCircle(
            centre, radius,
            TAndFilter<decltype(outside), TAndFilter<TFriendOfFilter, TOwnerTagFilter>>{outside, {{&player}, {tag}}},
            false, found);
    } else {
        grid.collectInCircle(centre, radius, outside, false, found);
    }
    const TPoint delta = end - start;
    for (CUnitInstance* unit : found) {
        const bool seen = !player.is_my_enemy(*unit) || unit->isVisibleToEnemies();
        if (seen && unit->intersectsSegment(start, delta)) {
            target = unit;
            target->setSelectionIndicator(highlight);
            return;
        }
    }
}

void CUnitScan::setCursorMesh(const std::string& meshName)
{
    CEngine* engine = CEngine::instance();
    StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr;
    if (meshes && meshes->hasMesh(meshName))
        cursor.reset(meshes->createMeshInstance(meshName));
}

void CUnitScan::renderCursor(TRenderContext& context) const
{
    if (!scanning || !cursor)
        return;
    cursor->set_position(endPoint);
    cursor->set_yaw(cursorAngle);
    cursor->setScale(TPoint(1.0f, 1.0f, 1.0f));
    cursor->updateTransform();
    enableAdditiveBlend();
    cursor->render(context);
    disableAlphaBlend();
}
