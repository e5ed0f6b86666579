/*
 * Runs a particle instance along a tracker until the instance reports that it is finished. An
 * update first settles whether the owner element is shown, then lets the tracker place the
 * instance, checks the duration and last advances the particles. Stopping goes through kill(),
 * after which updates go on until the instance's own update returns false.
 */
#include "game/timed/TimedParticles.h"

#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/math/FloatText.h"
#include "engine/support/Log.h"
#include "game/trackers/Tracker.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"

namespace {

CParticleManager* engineParticles()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getParticles() : nullptr;
}

const char kSavedName[] = "tmp_particles";

} // namespace

CTimedParticles::CTimedParticles(const std::string& systemName, CTracker* tracker)
    : CTimedParticles(systemName, tracker, engineParticles())
{
}

CTimedParticles::CTimedParticles(const std::string& systemName, CTracker* tracker, CParticleManager* particles)
    : CTimedAction(SPACE_POSTFX), tracker(tracker), particles(particles)
{
    if (particles)
        instance.reset(particles->createInstance(systemName, true));
    // A zero time step gives the instance its place before the first update. `this->` picks the
    // owning member, which the raw pointer parameter hides.
    if (instance && this->tracker)
        this->tracker->track(*instance, 0.0f);
}

// The instance goes before the tracker that may still point at it.
CTimedParticles::~CTimedParticles()
{
    instance.reset();
    tracker.reset();
}

void CTimedParticles::setOwnerElement(CSpatialElem* element)
{
    owner = element;
    saved = false;
}

bool CTimedParticles::update(float dt)
{
    if (!instance)
        return true;
    if (owner) {
        const bool shown = owner->isVisible();
        // The manager is called only when visibility and registration differ, so once per change
        // and not in each update.
        if (particles && shown != instance->isRegistered()) {
            if (shown)
                particles->registerParticles(*instance);
            else
                particles->unregisterParticles(*instance);
        }
        // While hidden, neither the tracker nor the particles move on, and an expired duration is
        // acted on only when the element is shown again.
        if (!shown)
            return false;
    }
    if (tracker && tracker->track(*instance, dt))
        instance->kill();
    if (getDuration() > 0.0f && getProgress() >= 1.0f)
        instance->kill();
    // With this switch off the particles are not advanced and the action does not end here, even
    // after kill().
    if (CParticleManager::timedEffectsAdvance)
        return !instance->update(dt);
    return false;
}

bool CTimedParticles::matches(int code, int)
{
    return code == REMOVE_PARTICLES_RELOADED;
}

bool CTimedParticles::writeLua(std::ostream& out) const
{
    if (!saved || !instance || !tracker)
        return false;
    out << "local " << kSavedName << " = new_timed_particles( " << luaStringLiteral(instance->getSystemName()) << ", ";
    tracker->writeLua(out);
    out << " );\n";
    out << kSavedName << ":get_particle_instance( ):set_position( " << instance->get_position().to_net_code()
        << " );\n";
    if (instance->hasDirection())
        out << kSavedName << ":get_particle_instance( ):set_direction( " << instance->getDirection().to_net_code()
            << " );\n";
    out << kSavedName << ":get_particle_instance( ):set_scale( " << floatToText(instance->getParticleScale())
        << " );\n";
    // The text ends with the bare variable name, so that after the statements that set the effect
    // up, the last thing written is an expression for the action.
    out << kSavedName;
    return true;
}
