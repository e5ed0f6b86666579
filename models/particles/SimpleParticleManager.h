#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/BillboardBatch.h"

class CParticleGroup;
class CParticleSystemCore;
class CSpatialElem;
struct TRenderContext;

// A ground billboard of a simple system: the fading batch's record, whose
// fade start (the first axis' fourth float) is the launch time.
using TSimpleParticle = TBillboard;

// A fixed ring of billboards for one group. The live ones run from the
// oldest index up to the write index, wrapping; the ring is full when the
// write index has caught up with the oldest.
struct TSimpleParticleRing {
    std::vector<TSimpleParticle> billboards;
    const CParticleGroup* group = nullptr;
    int writeIndex = 0;
    // -1 while the ring is empty.
    int oldestIndex = -1;

    bool isEmpty() const { return oldestIndex == -1; }
    int liveCount() const;
};

// Simple particle systems: bursts of billboards laid flat on the ground
// under an object that fade out over their group's life, drawn by the
// fading billboard batch from fixed rings, one per group name. Nothing moves
// and nothing is allocated after a system is added: a launch writes records
// in place and expiry only moves an index, as the shader does the fading.
//
// The registry hands it the cores of simple systems and draws it; rings
// borrow their groups from those cores, so a core's rings go before the core.
class CSimpleParticleManager {
public:
    CSimpleParticleManager() = default;
    virtual ~CSimpleParticleManager();
    CSimpleParticleManager(const CSimpleParticleManager&) = delete;
    CSimpleParticleManager& operator=(const CSimpleParticleManager&) = delete;

    // One ring per group; a group name that has a ring already is reported
    // and skipped, as is a group without particles.
    void addSystem(const CParticleSystemCore& core);
    // Drops the rings of the core's groups.
    void removeSystem(const CParticleSystemCore& core);
    // A burst of the named group at the object, sizes times `scale`; false
    // when no ring has the name or the ring filled up.
    virtual bool launchParticles(const std::string& name, const CSpatialElem& object, float scale);
    // The same, stamped with the game time `now`.
    bool launchParticlesAt(const std::string& name, const CSpatialElem& object, float scale, float now);
    // Lets the expired billboards go (oldest first), at the game time `now`.
    void update(float now);
    void render(TRenderContext& context);
    // Deletes the batch and every ring.
    void clear();
    // Empties every ring, keeping the rings: what a loaded game status does,
    // so that launches work on at once.
    void clearRings();
    void invalidate();
    void restore(TRenderContext& context);

    const std::map<std::string, TSimpleParticleRing>& getRings() const { return rings; }
    // The game time launches are stamped with (the engine's game time).
    static float currentTime();

private:
    void launchOne(TSimpleParticleRing& ring, const CSpatialElem& object, float scale, float now);
    void initParticle(TSimpleParticle& record, const CParticleGroup& group) const;
    void orient(TSimpleParticle& record, const CSpatialElem& object) const;

    std::unique_ptr<CBillboardBatch> batch;
    std::map<std::string, TSimpleParticleRing> rings;
};
