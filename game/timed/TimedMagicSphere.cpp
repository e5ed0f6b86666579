/*
 * Ties a particle sphere to a unit and copies the sphere's current size into the unit's stats as
 * its shield radius. Each update brings the particles level with the action's progress, moves them
 * to the unit, gathers nearby units when due, and then publishes the radius. The unit is held by
 * reference and not watched, so the action must be removed before the unit is destroyed.
 */
#include "game/timed/TimedMagicSphere.h"

#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/UnitInstance.h"
#include "game/level/MissionManager.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"

namespace {

} // namespace

CTimedMagicSphere::CTimedMagicSphere(CUnitInstance& owner, float sphereScale, const std::string& systemName,
                                     CParticleManager* particles)
    : CTimedAction(SPACE_WORLD), unit(owner), scale(sphereScale)
{
    // The radius starts at 0 and grows only once update has read a size from the instance.
    setShieldRadius(0.0f);
    nextCheck = gameTime() + kCheckPeriod;
    if (particles)
        instance.reset(particles->createInstance(systemName, false));
    if (instance)
        instance->set_scale(scale);
}

CTimedMagicSphere::~CTimedMagicSphere() = default;

void CTimedMagicSphere::setShieldRadius(float radius)
{
    unit.getStats()->magicShieldRadius = radius;
}

bool CTimedMagicSphere::update(float)
{
    if (!instance)
        return false;
    // The system's own time runs from 0 to 1 over the shield's duration.
    const float due = getProgress() - instance->getTime();
    // The instance is advanced by the difference, not by dt: at progress 0.50 with its own time at
    // 0.47 it gets 0.03. It is never stepped backwards.
    if (due > 0.0f)
        instance->update(due);
    instance->set_position(unit.getMidHeightPoint());
    if (gameTime() >= nextCheck) {
        nextCheck = gameTime() + kCheckPeriod;
        unit.refreshShieldTouchList();
    }
    // Read after the instance was advanced, so that the radius matches the sphere drawn for this
    // step.
    setShieldRadius(instance->getParticleSize(0, 0));
    return false;
}

void CTimedMagicSphere::render(TRenderContext& context)
{
    if (instance)
        instance->render(context);
}

void CTimedMagicSphere::onEnd()
{
    // The destructor does not touch the stats, so without this the unit would keep its last radius
    // after the sphere is gone.
    setShieldRadius(0.0f);
}

bool CTimedMagicSphere::matches(int code, int value)
{
    switch (code) {
    case REMOVE_MAGIC_SHIELD:
    case REMOVE_UNIT_LEFT_GAME:
        return value == unit.get_net_id();
    case REMOVE_PARTICLES_RELOADED:
    case REMOVE_LEVEL_LOGIC:
        return true;
    default:
        return false;
    }
}
