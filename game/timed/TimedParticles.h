#pragma once
#include <memory>
#include <string>

#include "game/timed/TimedAction.h"

class CParticleInstance;
class CParticleManager;
class CSpatialElem;
class CTracker;

// A particle system that a tracker carries (smoke on a fixed spot, a trail
// behind a unit, sparks on a blade). It runs until its particles are gone:
// when the tracker finishes or its duration is up its emitters stop and the
// living particles finish. The action owns the instance and the tracker.
class CTimedParticles : public CTimedAction {
public:
    // From the engine's particle manager. The tracker places the instance at
    // once; a system the manager does not know (reported by it) leaves the
    // action empty, and it ends at its first update.
    CTimedParticles(const std::string& systemName, CTracker* tracker);
    CTimedParticles(const std::string& systemName, CTracker* tracker, CParticleManager* particles);
    ~CTimedParticles() override;

    bool isEndless() const override { return endless; }
    bool update(float dt) override;
    bool matches(int code, int value) override;
    // The system, the tracker and the instance's placement; nothing once the
    // save flag is cleared.
    bool writeLua(std::ostream& out) const override;

    // Null when the system was not found.
    CParticleInstance* get_particle_instance() const { return instance.get(); }
    // No longer endless: the action ends `seconds` after its start.
    void endAfter(float seconds)
    {
        endless = false;
        setDuration(seconds);
    }
    // Effects that game code makes again by itself are left out of saves.
    void disable_sequencer_save() { saved = false; }
    // The named-effects registry saves the actions it names itself.
    void setSequencerSave(bool value) { saved = value; }
    bool isSaved() const { return saved; }
    // Ties the effect to an element: it pauses while the element is not
    // shown. Such an effect is never saved.
    void setOwnerElement(CSpatialElem* element);

private:
    std::unique_ptr<CTracker> tracker;
    std::unique_ptr<CParticleInstance> instance;
    bool saved = true;
    bool endless = true;
    CSpatialElem* owner = nullptr;
    CParticleManager* particles = nullptr;
};
