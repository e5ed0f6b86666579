/*
 * Launches, ages and draws bursts of flat ground billboards, held in one fixed ring per particle
 * group name. Adding a system sizes the rings and makes the shared batch; a launch fills slots at
 * the write index, updating moves the oldest index past expired slots, and rendering hands the
 * live run to the batch. Position and axes are worked out once, at launch, and the launch time in
 * each record decides when it expires. The rings borrow their groups, so a system has to be
 * removed before its core is destroyed.
 */
#include "models/particles/SimpleParticleManager.h"

#include <cmath>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Angles.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/render/Texture.h"
#include "engine/support/Log.h"
#include "models/particles/Particle.h"
#include "models/particles/ParticleGroup.h"
#include "models/particles/ParticleSystemCore.h"

namespace {

constexpr int kFadingBatchKind = 3;
// How far above the ground a burst lies: less on a flat shape than on
// terrain, whose triangles bend away between the axes' ends.
constexpr float kRiseOnShape = 0.02f;
constexpr float kRiseOnTerrain = 0.06f;
constexpr float kDegreesToRadiansApprox = 0.01745f;

float terrainHeight(const TPoint& point, float fallback)
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getTerrainHeight(point) : fallback;
}

// Steps a slot index around the ring: with 8 slots, 6 gives 7 and 7 gives 0.
int nextIndex(int index, size_t size)
{
    return size_t(index + 1) >= size ? 0 : index + 1;
}

} // namespace

int TSimpleParticleRing::liveCount() const
{
    if (isEmpty())
        return 0;
    if (writeIndex > oldestIndex)
        return writeIndex - oldestIndex;
    // Reached when the live run wraps or the ring is full. With 8 slots, oldest 6 and write 2,
    // slots 6, 7, 0 and 1 are live: 8 - 6 + 2 = 4. Equal indices give the full size.
    return int(billboards.size()) - oldestIndex + writeIndex;
}

CSimpleParticleManager::~CSimpleParticleManager() = default;

float CSimpleParticleManager::currentTime()
{
    CEngine* engine = CEngine::instance();
    const TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    return context ? context->gameTime : 0.0f;
}

void CSimpleParticleManager::addSystem(const CParticleSystemCore& core)
{
    CEngine* engine = CEngine::instance();
    // The batch needs the engine's shaders, so each call tries again until it exists. Without it
    // the rings still take launches, but render draws nothing.
    if (!batch && engine && engine->getShaders())
        batch = std::make_unique<CBillboardBatch>(kFadingBatchKind, *engine->getShaders());
    for (const auto& group : core.getGroups()) {
        if (rings.count(group->name) != 0) {
            logWarning("The particle system '%s' has been already added as simple particles", group->name.c_str());
            continue;
        }
        // A ring without slots would leave launchOne no element to write, so such a group gets no
        // ring and launches by its name return false.
        if (group->count <= 0) {
            logWarning("CSimpleParticleManager: simple group '%s' has no particles; it launches nothing",
                       group->name.c_str());
            continue;
        }
        TSimpleParticleRing& ring = rings[group->name];
        ring.billboards.resize(size_t(group->count));
        ring.group = group.get();
    }
}

void CSimpleParticleManager::removeSystem(const CParticleSystemCore& core)
{
    for (const auto& group : core.getGroups()) {
        const auto found = rings.find(group->name);
        // The name may belong to a ring of another system, because addSystem skips duplicates.
        // Comparing the group pointer keeps that ring in place.
        if (found != rings.end() && found->second.group == group.get())
            rings.erase(found);
    }
}

bool CSimpleParticleManager::launchParticles(const std::string& name, const CSpatialElem& object, float scale)
{
    return launchParticlesAt(name, object, scale, currentTime());
}

bool CSimpleParticleManager::launchParticlesAt(const std::string& name, const CSpatialElem& object, float scale,
                                               float now)
{
    const auto found = rings.find(name);
    if (found == rings.end())
        return false;
    TSimpleParticleRing& ring = found->second;
    // The burst is life_var + 1 billboards: a life_var of 2 launches three.
    for (int launched = 0; launched <= ring.group->life_var; ++launched) {
        // Equal indices mean full; an empty ring has -1 as its oldest index and so passes.
        // Billboards launched before the ring filled stay in it even though the result is false.
        if (ring.writeIndex == ring.oldestIndex)
            return false;
        launchOne(ring, object, scale, now);
    }
    return true;
}

// The order matters: initParticle adds offsets to the position and sets the size, so the position
// comes before it and the scaling after it. orient then raises the position and sets the axes.
void CSimpleParticleManager::launchOne(TSimpleParticleRing& ring, const CSpatialElem& object, float scale,
                                       float now)
{
    TSimpleParticle record;
    record.position = object.get_position();
    initParticle(record, *ring.group);
    record.size *= scale;
    record.visible = 1;
    record.fadeStart = now;
    orient(record, object);
    ring.billboards[size_t(ring.writeIndex)] = record;
    // The first record in an empty ring is also its oldest. From here on the ring counts as live,
    // and if the write index comes round to this slot it counts as full.
    if (ring.oldestIndex == -1)
        ring.oldestIndex = ring.writeIndex;
    ring.writeIndex = nextIndex(ring.writeIndex, ring.billboards.size());
}

void CSimpleParticleManager::initParticle(TSimpleParticle& record, const CParticleGroup& group) const
{
    const float variation = group.size_var == 0.0f ? 0.0f : float(randomModulo(scaledBound(group.size_var, 100.0f))) * 0.01f;
    // The spread is added to the first size key, or to 1 when the group has none; later size keys
    // play no part.
    record.size = variation + (group.sizeKeys.empty() ? 1.0f : group.sizeKeys.front().value);
    const std::vector<TColorKey>& keys = group.colorKeys;
    // One colour key is drawn for the billboard's whole life, so several keys give variety between
    // billboards, not a change over time.
    const TColorKey& key = keys.size() > 1 ? keys[size_t(randomModulo(int(keys.size())))] : keys.front();
    record.colour = TColor(key.r, key.g, key.b, key.a);
    if ((group.texture_spritesX > 1 || group.texture_spritesY > 1) && group.texture_change_vel == 0.0f) {
        const int column = randomModulo(group.texture_spritesX);
        const int frame = column + randomModulo(group.texture_spritesY);
        record.column = float(frame % group.texture_spritesX);
        record.row = float(frame / group.texture_spritesX);
    }
    record.position = record.position + group.initial_pos_var;
    // Scatters the billboard around the object in the horizontal plane, by a direction in whole
    // degrees and a distance in thousandths. The height is left to orient.
    if (group.emitter_radius != 0.0f) {
        const float theta = float(randomModulo(360)) * kDegreesToRadiansApprox;
        const float rho = float(randomModulo(scaledBound(group.emitter_radius, 1000.0f))) * 0.001f;
        record.position.x += rho * std::sin(theta);
        record.position.z += rho * std::cos(theta);
    }
}

void CSimpleParticleManager::orient(TSimpleParticle& record, const CSpatialElem& object) const
{
    const float yaw = object.get_yaw();
    if (const CCollisionShape* shape = object.getSupport()) {
        const TPoint normal = shape->getSurfaceNormal(object.get_position());
        record.position.y += kRiseOnShape;
        TPoint second = angle2vector(yaw).cross(normal);
        second.normalize();
        record.secondAxis = second;
        // The second axis is already perpendicular to the normal, so this product lies in the
        // surface too and the billboard follows a tilted shape.
        record.firstAxis = second.cross(normal);
        return;
    }
    record.position.y += kRiseOnTerrain;
    TPoint first = angle2vector(yaw);
    TPoint second = sideDirectionFromYaw(yaw);
    // Each axis climbs from the raised centre to the ground under its own end. With the object at
    // 5.0 the centre lies at 5.06, so ground at 5.3 gives 0.24. Without an engine the fallback
    // makes the difference 0 and the axis level.
    first.y = terrainHeight(object.get_position() + first, record.position.y) - record.position.y;
    second.y = terrainHeight(object.get_position() + second, record.position.y) - record.position.y;
    record.firstAxis = first;
    record.secondAxis = second;
}

void CSimpleParticleManager::update(float now)
{
    for (auto& entry : rings) {
        TSimpleParticleRing& ring = entry.second;
        if (ring.isEmpty())
            continue;
        // The group's life is in milliseconds, while launch stamps are in seconds.
        const float life = float(ring.group->life) * 0.001f;
        auto age = [&](int index) { return now - ring.billboards[size_t(index)].fadeStart; };
        // Slots are filled in launch order, so while the oldest billboard is still alive the later
        // ones are too and the ring needs no further look.
        if (!(age(ring.oldestIndex) > life))
            continue;
        do {
            ring.oldestIndex = nextIndex(ring.oldestIndex, ring.billboards.size());
            // Meeting the write index after a step means the whole live run has been passed. The
            // ring must then be marked empty, since equal indices would otherwise read as full. A
            // full ring starts with equal indices, which is why the test comes after the step.
            if (ring.oldestIndex == ring.writeIndex && age(ring.oldestIndex) >= life) {
                ring.oldestIndex = -1;
                ring.writeIndex = 0;
                break;
            }
        } while (age(ring.oldestIndex) > life);
    }
}

void CSimpleParticleManager::render(TRenderContext& context)
{
    if (!batch)
        return;
    for (auto& entry : rings) {
        TSimpleParticleRing& ring = entry.second;
        CTexture* texture = ring.group->getFirstTexture();
        if (ring.isEmpty() || !texture)
            continue;
        const CParticleGroup& group = *ring.group;
        batch->begin(context, group.effect, float(group.life) * 0.001f, 1.0f / float(group.texture_spritesX),
                     1.0f / float(group.texture_spritesY), false);
        texture->set(0);
        const int stride = int(sizeof(TSimpleParticle));
        const TSimpleParticle* first = ring.billboards.data();
        int pending = 0;
        // The live run is one block, or two when it wraps. A full ring takes the second branch:
        // with 8 slots and both indices at 3, it sends 5 records from slot 3 and then 3 from slot
        // 0, the second call carrying on from the first one's result.
        if (ring.writeIndex > ring.oldestIndex) {
            pending = batch->addBillboards(context, 0, ring.writeIndex - ring.oldestIndex, first + ring.oldestIndex,
                                           stride);
        } else {
            pending = batch->addBillboards(context, 0, int(ring.billboards.size()) - ring.oldestIndex,
                                           first + ring.oldestIndex, stride);
            pending = batch->addBillboards(context, pending, ring.writeIndex, first, stride);
        }
        batch->flush(context, pending);
        batch->end(context);
    }
}

void CSimpleParticleManager::clear()
{
    batch.reset();
    rings.clear();
}

void CSimpleParticleManager::clearRings()
{
    // Old records stay in their slots, but nothing reads them as live once the indices are reset.
    for (auto& entry : rings) {
        entry.second.oldestIndex = -1;
        entry.second.writeIndex = 0;
    }
}

void CSimpleParticleManager::invalidate()
{
    if (batch)
        batch->invalidate();
}

void CSimpleParticleManager::restore(TRenderContext& context)
{
    if (batch)
        batch->restore(context);
}
