#pragma once
#include <string>

#include "engine/math/SpatialElem.h"

class CParticleManager;
class CParticleSystemDefinition;
struct TRenderContext;

// One running particle system placed in the world: its emitters follow the
// instance's position, direction and scale. The particle subsystem derives
// the systems that emit and draw particles from it.
//
// While registered as active with the particle manager, the manager draws it;
// an instance leaves the manager's list when it is deleted.
class CParticleInstance : public CSpatialElem {
public:
    CParticleInstance() = default;
    ~CParticleInstance() override;
    CParticleInstance(const CParticleInstance&) = delete;
    CParticleInstance& operator=(const CParticleInstance&) = delete;

    // Moves the particles on; true once no particle is left and no emitter
    // will make more.
    virtual bool update(float dt) = 0;
    // Stops every emitter; the living particles finish their lives.
    virtual void kill() = 0;
    virtual void render(TRenderContext& context) = 0;

    // Binds the instance to the definition it was made from.
    void setDefinition(const CParticleSystemDefinition& definition);
    // The name of the particle system it runs.
    const std::string& getSystemName() const { return systemName; }

    bool isRegisteredAsActive() const { return manager != nullptr; }

    // The emitters' direction; none until one is set.
    bool hasDirection() const { return directionSet; }
    const TPoint& getDirection() const { return direction; }
    void set_direction(const TPoint& value);
    float getParticleScale() const { return scale; }
    void set_scale(float value) { scale = value; }

private:
    friend class CParticleManager;

    std::string systemName;
    CParticleManager* manager = nullptr;
    bool directionSet = false;
    TPoint direction;
    float scale = 1.0f;
};
