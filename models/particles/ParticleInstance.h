#pragma once
#include <string>
#include <vector>

#include "engine/math/SpatialElem.h"
#include "models/particles/Particle.h"

class CParticleGroup;
class CParticleManager;
class CParticleSystemCore;
struct TRenderContext;

// The emitter state of one group of an instance: its pool of `count` slots
// per system (systems one after another, see add_system_particle).
struct TParticleEmitter {
    std::vector<TParticle> pool;
    // Instance time of the last emission step, milliseconds; 0 before the first.
    int lastEmission = 0;
    TPoint position;
    TPoint direction;
    // Dead slots are emitted again while set; `kill` clears it.
    bool generating = true;
    float scale = 1.0f;
    // The direction every slot of a fixed-angle pool takes.
    TPoint sharedDirection;
};

// One running particle effect placed in the world, bound to a core whose
// groups it emits and moves (one emitter per group). Its owner (a timed
// action, a killing-particle system, a unit's effect) updates and deletes it;
// the registry draws it while it is registered, otherwise the owner's call
// to `render` does.
//
// The instance borrows its core. When the core goes (a reload of the
// particle list, the level's release) it unbinds the instance: the emitters
// go, nothing is drawn any more and `update` reports the instance finished,
// so its owner deletes it in due course.
class CParticleInstance : public CSpatialElem {
public:
    // Instances hold at most this many slots over all their groups.
    static constexpr int kMaxSlots = 65536;

    CParticleInstance() = default;
    ~CParticleInstance() override;
    CParticleInstance(const CParticleInstance&) = delete;
    CParticleInstance& operator=(const CParticleInstance&) = delete;

    // Binds to the core (null keeps the current one) and rebuilds the emitters.
    void setDefinition(CParticleSystemCore* definition);
    // The core is going: drops it and the emitters, leaves the registry.
    void unbindCore();
    CParticleSystemCore* getCore() const { return core; }

    // Advances by dt x the time factor; false once the instance has finished
    // (no slot alive or pending), and at once when it has no core.
    virtual bool update(float dt);
    // Stops the emitters; the living particles and never-used slots finish.
    virtual void kill();
    // Draws the instance unless the registry does (registered).
    virtual void render(TRenderContext& context);
    void renderMeshGroup(int index, TRenderContext& context);

    void set_position(const TPoint& p) override;
    void set_rotation(TPoint rotation) override;
    void set_direction(const TPoint& value);
    void set_scale(float value);
    void set_scale_time(float value) { timeFactor = value; }
    void set_yaw_3d_orientation(float value);
    // Another system of every group's slots anchored at the point; the
    // number of systems now held (0, with a warning, when the first group
    // has no slots).
    int add_system_particle(const TPoint& origin);
    float getParticleSize(int group, int slot) const;

    // The name of the core it runs.
    const std::string& getSystemName() const { return name; }
    bool isRegistered() const { return manager != nullptr; }
    bool hasDirection() const { return directionSet; }
    const TPoint& getDirection() const { return direction; }
    float getParticleScale() const { return scale; }
    float getTime() const { return time; }
    const std::vector<TParticleEmitter>& getEmitters() const { return emitters; }

private:
    friend class CParticleManager;

    void rebuildEmitters();
    void generate(const CParticleGroup& group, TParticleEmitter& emitter, int first);
    void orientOnGround(TParticle& slot, const CParticleGroup& group) const;
    void settleSlot(TParticle& slot, const CParticleGroup& group) const;
    void renderBillboardGroup(const CParticleGroup& group, const TParticleEmitter& emitter,
                              TRenderContext& context) const;

    float startTime = 0.0f;
    float time = 0.0f;
    std::vector<TParticleEmitter> emitters;
    TPoint direction;
    float scale = 1.0f;
    bool directionSet = false;
    std::string name;
    float timeFactor = 1.0f;
    CParticleSystemCore* core = nullptr;
    // The registry that holds it; null while not registered.
    CParticleManager* manager = nullptr;
};
