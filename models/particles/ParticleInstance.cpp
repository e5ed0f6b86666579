/*
 * Runs one placed particle system: it ages, refills, moves and draws pools of slots.
 * `setDefinition` builds one emitter per group in the core's order, and the later code pairs the
 * two by index, so both lists must keep the same length. Each `update` advances the clock and
 * steps the living slots, while `generate` restarts free ones once their delay and gap have
 * passed; `render` draws the pools only when no manager is set. Direction and scale are written
 * into existing emitters, so they are set after the definition.
 */
#include "models/particles/ParticleInstance.h"

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/GroundHeight.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Angles.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"
#include "models/particles/ParticleBatch.h"
#include "models/particles/ParticleGroup.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ParticleSystemCore.h"

namespace {

// The frame statistics counter of particles drawn as meshes.
constexpr int kParticleMeshesCounter = 14;

bool terrainValid()
{
    CEngine* engine = CEngine::instance();
    return engine && engine->getTerrain() && engine->getTerrain()->isValid();
}

} // namespace

CParticleInstance::~CParticleInstance()
{
    if (manager)
        manager->forgetInstance(*this);
    if (core)
        core->detachInstance(*this);
}

// A null or unchanged definition keeps the current core, yet still rebuilds the emitters and so
// restarts the effect. A `startTime` of 0 makes the next `update` take the start anew.
void CParticleInstance::setDefinition(CParticleSystemCore* definition)
{
    if (definition && definition != core) {
        if (core)
            core->detachInstance(*this);
        core = definition;
        core->attachInstance(*this);
        name = core->getCoreName();
    }
    rebuildEmitters();
    startTime = 0.0f;
}

void CParticleInstance::rebuildEmitters()
{
    emitters.clear();
    if (!core)
        return;
    for (const auto& group : core->getGroups()) {
        TParticleEmitter emitter;
        // Fresh slots have age 0, which lets each be emitted once even when `cicly` is false and
        // the emitter does not generate.
        emitter.pool.resize(size_t(group->count));
        for (TParticle& slot : emitter.pool)
            slot.origin = group->initial_pos;
        emitter.position = group->initial_pos;
        const TDirectionKey& first = group->directionKeys.front();
        emitter.direction = TPoint(first.x, first.y, first.z);
        emitter.generating = group->cicly;
        emitters.push_back(std::move(emitter));
    }
}

// Unlike the destructor, this does not call `detachInstance`. With a null core, `update` returns
// false and `render` draws nothing.
void CParticleInstance::unbindCore()
{
    if (manager)
        manager->forgetInstance(*this);
    core = nullptr;
    emitters.clear();
}

bool CParticleInstance::update(float dt)
{
    if (!core)
        return false;
    const float t = dt * timeFactor;
    time += t;
    // `time` is in seconds, `startTime` in milliseconds: a first step of 0.02 s gives 20.
    if (startTime == 0.0f)
        startTime = time * 1000.0f;
    int active = 0;
    const auto& groups = core->getGroups();
    for (size_t index = 0; index < groups.size(); ++index) {
        const CParticleGroup& group = *groups[index];
        TParticleEmitter& emitter = emitters[index];
        for (size_t slot = 0; slot < emitter.pool.size(); ++slot) {
            TParticle& particle = emitter.pool[slot];
            // A slot that dies in this step falls through and may be emitted again at once. With
            // generation off, a dead slot whose age is above 0 stays dead.
            if (particle.alive && particle.update(group, t, emitter.scale)) {
                ++active;
            } else if (particle.age == 0.0f || emitter.generating) {
                generate(group, emitter, int(slot));
                // Counted even if `generate` declines, so a system still waiting out
                // `time_generate` is not reported as finished.
                ++active;
            }
        }
    }
    return groups.empty() || active != 0;
}

void CParticleInstance::generate(const CParticleGroup& group, TParticleEmitter& emitter, int first)
{
    const int ms = int(time * 1000.0f);
    // The delay must be strictly exceeded: with a start at 20 and a `time_generate` of 500,
    // emission begins past 520 ms.
    if (!(float(group.time_generate) < float(ms) - startTime))
        return;
    if (ms - emitter.lastEmission < group.random)
        return;
    int n = 1;
    // Slots owed for a long frame: 100 ms since the last emission with a gap of 30 give 3, and the
    // loop below starts them with catch-up times of 0, 0.03 and 0.06 s. A `random` of 0 skips the
    // division and leaves one slot per call.
    if (emitter.lastEmission > 0 && group.random > 0)
        n = (ms - emitter.lastEmission) / group.random;
    emitter.lastEmission = ms;
    const int end = std::min(first + n, int(emitter.pool.size()));
    for (int j = first; j < end; ++j) {
        TParticle& slot = emitter.pool[size_t(j)];
        if (slot.alive)
            continue;
        // Slot 0 passes a fresh point and so has a new direction drawn; in `fixed_angle` groups
        // the other slots then reuse it.
        TPoint shared = j == 0 ? TPoint() : emitter.sharedDirection;
        slot.emit(group, emitter.direction, emitter.scale, float(j - first) * float(group.random) * 0.001f, shared,
                  emitter.position);
        settleSlot(slot, group);
        if (group.fixed_angle && j == 0)
            emitter.sharedDirection = shared;
    }
}

// Ground billboards lie on the ground; meshes turned to their motion stand on it.
void CParticleInstance::settleSlot(TParticle& slot, const CParticleGroup& group) const
{
    if (group.type_particle == 2)
        orientOnGround(slot, group);
    else if (group.type_particle == 1 && group.direction_orientation && terrainValid())
        slot.position.y = getGroundHeight(slot.position);
}

void CParticleInstance::orientOnGround(TParticle& slot, const CParticleGroup& group) const
{
    if (!terrainValid())
        return;
    const TPoint at = slot.position;
    const float y = getGroundHeight(at);
    // Both axes take their rise from the ground one step away: height 10 here and 10.5 ahead gives
    // the first axis a y of 0.5, which tilts the billboard with the slope.
    TPoint first = angle2vector(slot.yaw);
    first.y = getGroundHeight(at + first) - y;
    TPoint second = sideDirectionFromYaw(slot.yaw);
    second.y = getGroundHeight(at + second) - y;
    slot.firstAxis[0] = first.x;
    slot.firstAxis[1] = first.y;
    slot.firstAxis[2] = first.z;
    slot.secondAxis[0] = second.x;
    slot.secondAxis[1] = second.y;
    slot.secondAxis[2] = second.z;
    // The slot's own height is dropped: ground at 10 and an `initial_pos_var.y` of 0.2 give 10.2.
    slot.position.y = y + group.initial_pos_var.y;
}

// Stops repeats only: living particles go on, and slots with age 0 are still emitted once.
void CParticleInstance::kill()
{
    for (TParticleEmitter& emitter : emitters)
        emitter.generating = false;
}

void CParticleInstance::set_position(const TPoint& p)
{
    if (core) {
        const auto& groups = core->getGroups();
        for (size_t index = 0; index < groups.size(); ++index) {
            const CParticleGroup& group = *groups[index];
            TParticleEmitter& emitter = emitters[index];
            // Without `link_move` only the start place moves, and living particles stay behind.
            if (!group.link_move) {
                emitter.position = p;
                continue;
            }
            // Slots past the first `count` belong to systems added by `add_system_particle` and
            // keep their own origins.
            const size_t firstSystem = std::min(emitter.pool.size(), size_t(group.count));
            for (size_t slot = 0; slot < firstSystem; ++slot) {
                TParticle& particle = emitter.pool[slot];
                if (particle.alive) {
                    // Shifts by the move since the last origin: from 0 to 5 on x, a particle at 1
                    // goes to 6. It is settled again because the ground below may differ.
                    particle.position = particle.position + (p - particle.origin);
                    settleSlot(particle, group);
                }
                particle.origin = p;
            }
        }
    }
    CSpatialElem::set_position(p);
}

void CParticleInstance::set_rotation(TPoint rotation)
{
    set_direction(rotation);
}

void CParticleInstance::set_direction(const TPoint& value)
{
    directionSet = true;
    direction = value;
    direction.normalize();
    if (!core)
        return;
    const auto& groups = core->getGroups();
    for (size_t index = 0; index < groups.size(); ++index) {
        // 0 or below keeps the emitter's direction, 2 reverses the given one, and other positive
        // values take it as it is.
        const int change = groups[index]->change_direction;
        if (change > 0)
            emitters[index].direction = change == 2 ? direction * -1.0f : direction;
    }
}

void CParticleInstance::set_scale(float value)
{
    scale = value;
    for (TParticleEmitter& emitter : emitters)
        emitter.scale = value;
}

void CParticleInstance::set_yaw_3d_orientation(float value)
{
    if (!core)
        return;
    const auto& groups = core->getGroups();
    for (size_t index = 0; index < groups.size(); ++index)
        if (groups[index]->type_particle == 2)
            for (TParticle& slot : emitters[index].pool)
                slot.yaw = value;
}

// Returns how many systems the pools hold: 100 slots in the first group at 50 each become 150 and
// give 3. A refusal over the slot limit returns the unchanged number.
int CParticleInstance::add_system_particle(const TPoint& origin)
{
    if (!core || core->getGroups().empty())
        return 0;
    const int perSystem = core->getGroups().front()->count;
    if (perSystem <= 0) {
        logWarning("CParticleInstance: '%s' has no particles in its first group; add_system_particle adds nothing",
                   name.c_str());
        return 0;
    }
    size_t held = 0;
    for (const TParticleEmitter& emitter : emitters)
        held += emitter.pool.size();
    // Tested for all groups before any pool grows, so they stay at the same number of systems.
    if (held + size_t(core->getParticleCount()) > size_t(kMaxSlots)) {
        logWarning("CParticleInstance: '%s' would hold more than %d particles; add_system_particle adds nothing",
                   name.c_str(), kMaxSlots);
        return int(emitters.front().pool.size()) / perSystem;
    }
    const auto& groups = core->getGroups();
    for (size_t index = 0; index < groups.size(); ++index) {
        TParticle fresh;
        fresh.origin = origin;
        emitters[index].pool.insert(emitters[index].pool.end(), size_t(groups[index]->count), fresh);
    }
    return int(emitters.front().pool.size()) / perSystem;
}

float CParticleInstance::getParticleSize(int group, int slot) const
{
    if (group < 0 || size_t(group) >= emitters.size())
        return 0.0f;
    const std::vector<TParticle>& pool = emitters[size_t(group)].pool;
    return slot >= 0 && size_t(slot) < pool.size() ? pool[size_t(slot)].size : 0.0f;
}

void CParticleInstance::render(TRenderContext& context)
{
    if (manager || !core)
        return;
    const auto& groups = core->getGroups();
    for (size_t index = 0; index < groups.size(); ++index) {
        if (groups[index]->isMeshGroup())
            renderMeshGroup(int(index), context);
        else
            renderBillboardGroup(*groups[index], emitters[index], context);
    }
    disableAlphaTest();
}

void CParticleInstance::renderBillboardGroup(const CParticleGroup& group, const TParticleEmitter& emitter,
                                             TRenderContext& context) const
{
    CBillboardBatch* batch = beginGroupBatch(context, group, group.hasShader());
    if (!batch)
        return;
    // Dead slots are passed too, as the batch reads each slot's alive flag. An empty pool adds
    // nothing, but the opened batch still has to be ended.
    const int pending = emitter.pool.empty() ? 0
                                             : batch->addBillboards(context, 0, int(emitter.pool.size()),
                                                                    emitter.pool.data(), int(sizeof(TParticle)));
    endGroupBatch(context, *batch, pending);
}

void CParticleInstance::renderMeshGroup(int index, TRenderContext& context)
{
    if (!core || index < 0 || size_t(index) >= emitters.size())
        return;
    const CParticleGroup& group = *core->getGroups()[size_t(index)];
    if (!group.meshInstance)
        return;
    if (group.effect == 0)
        enableZWrite();
    CBillboardBatch::setBlendMode(group.effect);
    int drawn = 0;
    for (const TParticle& slot : emitters[size_t(index)].pool) {
        if (!slot.alive)
            continue;
        // One mesh instance serves every slot, so colour and transform are set again right before
        // each draw.
        group.meshInstance->setColourValue(slot.colour.toARGB());
        group.meshInstance->setTransform(slot.position, slot.yaw + slot.angle, slot.pitch, 0.0f, slot.size);
        group.meshInstance->render(context);
        ++drawn;
    }
    context.stats[0].counters[kParticleMeshesCounter] += drawn;
    disableAlphaStates();
    if (group.effect == 1 || group.effect == 2)
        disableAlphaBlend();
    if (group.effect == 0)
        disableZWrite();
}
