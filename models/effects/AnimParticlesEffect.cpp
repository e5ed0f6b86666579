/*
 * Raises particles for a cue in one of two ways. After the gate and a check that the system is
 * defined, `fire` either makes a timed particle system with a tracker that gives its place, or
 * works out a placement once and launches a simple burst there. Loading settles the bone and the
 * numbers beforehand, so firing relies on a positive finite scale and a finite delay of zero or
 * more.
 */
#include "models/effects/AnimParticlesEffect.h"

#include <cmath>

#include "engine/Engine/Engine.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedParticles.h"
#include "game/timed/TimedSimpleParticles.h"
#include "game/trackers/FixedLocTracker.h"
#include "game/trackers/UnitTracker.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

namespace {

CParticleManager* engineParticles()
{
    const CEngine* engine = CEngine::instance();
    return engine ? engine->getParticles() : nullptr;
}

float groundHeightAt(const TPoint& point)
{
    const CGame* game = CGame::instance();
    // Without a game the point's own height stands in for the ground.
    return game ? game->getGroundHeight(point) : point.y;
}

} // namespace

void CAnimParticlesEffect::fire(CUnitInstance& unit, const THitRecord* hit)
{
    if (!passesGate(unit) || !systemKnown())
        return;
    if (simple)
        fireBurst(unit);
    else
        fireSystem(unit, hit);
}

// Looked up at each firing: a level's files may register the system after
// the character's cues were read.
bool CAnimParticlesEffect::systemKnown()
{
    const CParticleManager* particles = engineParticles();
    // Returns before the report, so a missing engine does not use up the single warning.
    if (!particles)
        return false;
    if (particles->getCore(name))
        return true;
    if (!reportedUnknown)
        logWarning("AnimParticlesEffect: particle system '%s' is not defined; its cue raises nothing", name.c_str());
    // Silences later warnings of this cue, not the lookup: once the system is registered, the cue
    // works.
    reportedUnknown = true;
    return false;
}

TPoint CAnimParticlesEffect::impactPoint(const THitRecord& hit)
{
    // The hit's point is relative to the hit's matrix, which takes it into the world.
    return hit.point.transformed(hit.matrix);
}

void CAnimParticlesEffect::fireSystem(CUnitInstance& unit, const THitRecord* hit)
{
    CSequencer* sequencer = runningSequencer();
    // Checked before any action is allocated, since there would be nothing to hand it to.
    if (!sequencer)
        return;
    // The file's bone wins. With none, a hit on volume 4 gives bone 4; without a hit the value
    // stays -1 and the system gets a fixed place at the unit's position.
    const int bone = boneId < 0 && hit ? hit->volumeIndex : boneId;
    CTimedParticles* action;
    if (bone >= 0) {
        action = new CTimedParticles(name, new CUnitBoneTracker(&unit, bone, 0.0f));
        // Drawn only while the unit is; the unit's next cue makes it again,
        // so saves leave it out.
        action->setOwnerElement(&unit);
        action->disable_sequencer_save();
    } else {
        action = new CTimedParticles(name, new CFixedLocTracker(hit ? impactPoint(*hit) : unit.get_position()));
    }
    // The action may have no instance to scale, yet it is still queued.
    if (CParticleInstance* instance = action->get_particle_instance())
        instance->set_scale(scale);
    sequencer->addAction(action, timeIn, 0.0f);
}

CSpatialElem CAnimParticlesEffect::burstPlacement(const CUnitInstance& unit) const
{
    TPoint at = unit.get_position();
    const CModelInstance* body = unit.getModel();
    if (boneId >= 0 && body) {
        // The bone's position is in the model's space until the unit's world matrix is applied.
        // Only x and z are taken from it, so a unit on foot keeps its own height for the burst.
        const TPoint bone = body->getBonePosition(boneId).transformed(unit.getWorldMatrix());
        at.x = bone.x;
        at.z = bone.z;
        if (unit.isVehicle())
            at.y = groundHeightAt(bone);
    }
    // Comes after the bone step so that the ground is sampled under the bone: a rider at height 12
    // over ground at 10 gets 10.
    if (unit.get_vehicle())
        at.y = groundHeightAt(at);
    CSpatialElem placement;
    placement.set_position(at);
    placement.set_yaw(unit.get_yaw());
    return placement;
}

void CAnimParticlesEffect::fireBurst(const CUnitInstance& unit)
{
    // Fixed at firing, so a delayed burst lands where the unit was, even if it has moved since.
    const CSpatialElem placement = burstPlacement(unit);
    if (timeIn > 0.0f) {
        if (CSequencer* sequencer = runningSequencer())
            sequencer->addAction(new CTimedSimpleParticles(name, placement), timeIn, 0.0f);
    } else if (CParticleManager* particles = engineParticles()) {
        particles->getSimpleParticles().launchParticles(name, placement, scale);
    }
}

bool CAnimParticlesEffect::read(const CXMLAttributes& attributes, const CCoreModel& character)
{
    readCommon(attributes, true);
    const std::string bone = attributes.getString("bone", "");
    // An unknown bone is only warned about: the cue stays and acts as if the file had named none.
    boneId = bone.empty() ? -1 : character.getBoneId(bone);
    if (!bone.empty() && boneId < 0)
        logWarning("Bone '%s' is not defined in model '%s'", bone.c_str(), character.getName().c_str());
    simple = attributes.getBool("simple", false);
    if (name.empty())
        return reportMissing("particles", "name");
    return readNumbers(attributes);
}

bool CAnimParticlesEffect::readNumbers(const CXMLAttributes& attributes)
{
    scale = attributes.getFloat("scale", 1.0f);
    timeIn = attributes.getFloat("timein", 0.0f);
    // The negated test catches NaN as well as zero and below; infinity needs the second test. The
    // delay is checked alike, except that zero is allowed and means at once.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return reportBadNumber("particles", "scale", scale);
    if (!(timeIn >= 0.0f) || !std::isfinite(timeIn))
        return reportBadNumber("particles", "timein", timeIn);
    return true;
}
