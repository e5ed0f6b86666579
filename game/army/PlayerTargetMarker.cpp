#include "game/army/PlayerTargetMarker.h"

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/RenderContext.h"
#include "engine/render/RenderHelpers.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "net/NetSession.h"

CPlayerTargetMarker::CPlayerTargetMarker() = default;
CPlayerTargetMarker::~CPlayerTargetMarker() = default;

void CPlayerTargetMarker::reset()
{
    marker.reset();
    clearTarget();
}

void CPlayerTargetMarker::clearTarget()
{
    forgetTarget();
    setSquadron(nullptr);
    changeFilter(ENEMIES);
}

const CCamera* CPlayerTargetMarker::currentCamera()
{
    const CEngine* engine = CEngine::instance();
    const TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    return context ? context->camera : nullptr;
}

void CPlayerTargetMarker::update(float elapsed)
{
    track(elapsed, currentCamera());
}

void CPlayerTargetMarker::track(float elapsed, const CCamera* camera)
{
    CGame* game = CGame::instance();
    CUnitInstance* player = game ? game->getPlayerUnit() : nullptr;
    if (!pointing || !player || !camera)
        return;
    turnAngle -= kTurnSpeed * elapsed;
    setOwnerTag(ownUnitsOnly ? game->getSession()->getOwnUserId() : -1);
    pick(*camera, *player);
}

void CPlayerTargetMarker::aimAtView()
{
    CGame* game = CGame::instance();
    const CUnitInstance* player = game ? game->getPlayerUnit() : nullptr;
    const CCamera* camera = currentCamera();
    if (!pointing && player && camera)
        aim(*camera, *player);
}

TPoint CPlayerTargetMarker::getMarkerPosition() const
{
    return getTarget() ? getTarget()->get_position() : getGroundPoint();
}

void CPlayerTargetMarker::render(TRenderContext& context)
{
    if (!pointing || !marker)
        return;
    marker->set_position(getMarkerPosition());
    marker->set_yaw(turnAngle);
    marker->setSize(1.0f);
    enableAdditiveBlend();
    marker->render(context);
    disableAlphaBlend();
}

void CPlayerTargetMarker::activate(int filter)
{
    pointing = true;
    changeFilter(filter);
}

CUnitInstance* CPlayerTargetMarker::releaseTarget()
{
    pointing = false;
    CUnitInstance* found = getTarget();
    unmarkTarget();
    return found;
}

void CPlayerTargetMarker::setMarkerMesh(const std::string& meshName)
{
    marker.reset();
    CEngine* engine = CEngine::instance();
    StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr;
    if (meshes && meshes->hasMesh(meshName))
        marker.reset(meshes->createMeshInstance(meshName));
}
