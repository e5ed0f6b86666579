#pragma once
#include <memory>
#include <set>
#include <string>

#include "game/script/ObjectWatchRegistry.h"
#include "game/timed/TimedAction.h"
#include "models/particles/KillingParticleSystem.h"
#include "models/particles/ShockWave.h"

class CUnitInstance;

// A spell at work: it owns the killing particle system that carries the
// spell's particles (and, when asked, a second one) and decides which of the
// units they touch are hit. A unit is hit once, unless the set of units hit
// is emptied at an interval or the system also hurts its owner (then every
// touch is a hit). The owner is never hit by a system that spares it.
//
// The server decides hits and ends; a network client only mirrors: its magic
// lasts as long as the server's system does. The magic ends with its owner.
class CTimedMagic : public CTimedAction, public CObjectWatcher {
public:
    // `magicKind` particles are asked of the start function at the start
    // (not on a client, and not for a magic brought back with its saved
    // system id); the spell deals `damage` from `centre`.
    CTimedMagic(int magicKind, const TPoint& centre, float damage, CUnitInstance* owner,
                const std::string& startFunction, const std::string& hitFunction, int systemId = -1);
    ~CTimedMagic() override;

    // Endless on a client; on the server, only while it is hitting.
    bool isEndless() const override;
    bool update(float dt) override;
    void render(TRenderContext& context) override;
    // On the server: an owner still casting this magic stops attacking, and
    // the systems are finished and dropped.
    void onEnd() override;
    // Code 2 with the owner's id stops a cancellable spell's generation; code
    // 4 with the system's id finishes the system; codes 3 and 7 remove it.
    bool matches(int code, int value) override;
    // The magic with its system's id, then the generation, speed change,
    // collisions and internal state of the system.
    bool writeLua(std::ostream& out) const override;
    void onWatchedDestroyed(const void* object) override;

    // Null once a removal finished it.
    CKillingParticleSystem* get_kps() const { return primary.get(); }
    CKillingParticleSystem* getSecondary() const { return secondary.get(); }
    // A second system of the same spell, launching nothing at first.
    void enable_secondary_kps();
    // Every `seconds` (when positive) the units hit may be hit again.
    void set_reset_units_hitted_interval(float seconds);
    void set_generate_particles(int count, float period);
    // The random state comes from Lua as a number.
    void set_internal_state(double randomState, float currentTime, float generationTimer);

    const CShockWave& getShockWave() const { return shockWave; }
    int getSystemId() const { return systemId; }
    bool wasHitThisStep() const { return hitThisStep; }
    bool isGenerationStopped() const { return generationStopped; }

private:
    void processHits(CKillingParticleSystem& system, float dt);
    void spareOwner(const CKillingParticleSystem& system);
    // An owner still casting (attacking, in its after-shot) stops attacking.
    void stopOwnersCast();

    CShockWave shockWave;
    std::unique_ptr<CKillingParticleSystem> primary;
    int systemId = -1;
    int magicKind = 0;
    std::set<const CUnitInstance*> unitsHit;
    bool hitThisStep = false;
    bool generationStopped = false;
    bool ownerDestroyed = false;
    float resetInterval = 0.0f;
    float resetCountdown = 0.0f;
    std::unique_ptr<CKillingParticleSystem> secondary;
};
