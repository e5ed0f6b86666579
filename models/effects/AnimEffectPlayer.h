#pragma once
#include <memory>
#include <utility>

class CAnimEffectCore;
class CModelInstance;
class CUnitInstance;
struct THitRecord;

// A unit's player of its character's cues. Once a frame it looks at what the
// unit's model plays (the running action, else the cycle of the unit's
// behaviour) and how far, and fires the group of the first key it passed
// since the previous frame; the unit and combat raise events on it by id
// (0 "hurt", 1 "dead", 2 "weapon_collision", 3 "spell_failed",
// 4 "not_enough_mana", 5 "born").
//
// The player keeps its character's table as it was when the player was made:
// the unit replaces its player to follow a table read again.
class CAnimEffectPlayer {
public:
    static constexpr int kHurt = 0;
    static constexpr int kDead = 1;
    static constexpr int kWeaponCollision = 2;
    static constexpr int kSpellFailed = 3;
    static constexpr int kNotEnoughMana = 4;
    static constexpr int kBorn = 5;

    CAnimEffectPlayer(std::shared_ptr<const CAnimEffectCore> table, CUnitInstance* unit)
        : table(std::move(table)), unit(unit)
    {
    }
    virtual ~CAnimEffectPlayer() = default;
    CAnimEffectPlayer(const CAnimEffectPlayer&) = delete;
    CAnimEffectPlayer& operator=(const CAnimEffectPlayer&) = delete;

    // One frame of a unit in the behaviour `behaviourId` whose body is
    // `model`.
    virtual void update(const CModelInstance& model, int behaviourId);
    // Fires the event's group with the hit that raised it (null for none).
    virtual void raiseEvent(int eventId, const THitRecord* hit);

    // One frame at `ratio` of the animation or behaviour `id` (animations
    // carry TAnimEffectKey::kAnimationBit). At most one group fires a frame:
    // that of the first key at or after the previous ratio, when it lies
    // strictly below this one. A looping cycle that wraps fires nothing that
    // frame.
    void advance(int id, float ratio);

private:
    std::shared_ptr<const CAnimEffectCore> table;
    CUnitInstance* unit;
    float lastRatio = 0.0f;
};

// The player of a character without cues: nothing ever fires.
class CNullAnimEffectPlayer : public CAnimEffectPlayer {
public:
    CNullAnimEffectPlayer() : CAnimEffectPlayer(nullptr, nullptr) {}

    void update(const CModelInstance&, int) override {}
    void raiseEvent(int, const THitRecord*) override {}
};
