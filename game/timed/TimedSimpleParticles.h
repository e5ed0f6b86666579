#pragma once
#include <string>

#include "engine/math/SpatialElem.h"
#include "game/timed/TimedAction.h"

class CSimpleParticleManager;

// A burst of a simple particle system where an element stood when the
// action was made, launched when the action's time is up (a delayed puff of
// dust where a unit fell). Not saved.
class CTimedSimpleParticles : public CTimedAction {
public:
    // Takes a copy of the element's placement: the element may be gone when
    // the burst is launched. The first form launches through the engine's
    // particle registry.
    CTimedSimpleParticles(const std::string& systemName, const CSpatialElem& element);
    CTimedSimpleParticles(const std::string& systemName, const CSpatialElem& element,
                          CSimpleParticleManager* particles);

    bool update(float dt) override { (void)dt; return false; }
    void onEnd() override;
    bool matches(int code, int value) override;

    const CSpatialElem& getPlacement() const { return placement; }

private:
    std::string systemName;
    CSpatialElem placement;
    CSimpleParticleManager* particles;
};
