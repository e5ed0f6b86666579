#pragma once
#include <memory>
#include <string>

#include "game/timed/TimedAction.h"

class CParticleInstance;
class CParticleManager;
class CUnitInstance;

// A unit's magic shield: a particle sphere around the unit whose size is the
// shield's radius, which keeps the units inside at bay (the unit's shield
// touch). The sphere runs for the duration it is added with and never ends by
// itself; at its end the unit has no shield. It is not saved: a loaded game
// has no shield. A particle system the manager does not know gives no sphere,
// and the radius stays 0.
class CTimedMagicSphere : public CTimedAction {
public:
    // Units inside the shield are gathered this often, in game seconds.
    static constexpr float kCheckPeriod = 1.0f;

    // The instance of the named system, scaled; the unit's shield radius 0.
    CTimedMagicSphere(CUnitInstance& unit, float scale, const std::string& systemName, CParticleManager* particles);
    ~CTimedMagicSphere() override;

    bool update(float dt) override;
    void render(TRenderContext& context) override;
    void onEnd() override;
    // Its unit's shield was set again or the unit left the game (with the
    // unit's id), the particle systems were reloaded or the level ends.
    bool matches(int code, int value) override;

    CParticleInstance* getParticleInstance() const { return instance.get(); }

private:
    void setShieldRadius(float radius);

    CUnitInstance& unit;
    float scale;
    std::unique_ptr<CParticleInstance> instance;
    // Game time of the next gathering.
    float nextCheck = 0.0f;
};
