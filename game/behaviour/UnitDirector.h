#pragma once
#include <cstdint>

class CUnitInstance;
class CVehicleLink;

// The behaviour of a unit in one state (idle, pursuit, fight ...): each frame
// the unit asks its director to think for it once its remaining time to think
// has run out, and the director decides what the unit does next. It never
// moves the unit or swings a weapon itself: it picks the enemy, hands the
// unit to another director, sets the destination and asks the unit's weapon
// controller. Squadrons own one shared director per kind (CType) and hand it
// to their units; a unit never deletes a shared director. The player's
// director is the one a unit owns.
//
// The unit tells its director when it takes and leaves it, when the unit was
// attacked, linked to a vehicle or changed weapon; behaviour tables pick their
// rows by the director's alert level.
class CUnitDirector {
public:
    // The kinds, numbered by behaviour state. Squadrons index their shared
    // directors by it, scripts name some of them and peers send it as a
    // plain number, so the numbers never change.
    enum CType : int32_t {
        DEACTIVATED = 0,
        IDLE = 1,
        IDLE_VEHICLE = 2,
        OBSERVER = 3,
        PURSUIT = 4,
        FIGHT = 5,
        RETREAT = 6,
        SLAVE = 7,
        FORCE_ORDER = 8,
        PANIC = 9,
        // A player's own unit: its director is the player's, owned by the unit.
        HUMAN_PLAYER = 10,
        // Network clients: the server decides, the client's units do nothing.
        NET_DETAILED = 11,
        BLIND = 12,
        BLIND_FIGHT = 13,
    };
    static constexpr int kTypeCount = BLIND_FIGHT + 1;
    static bool isValidType(int type) { return type >= 0 && type < kTypeCount; }

    virtual ~CUnitDirector() = default;

    virtual void attach(CUnitInstance& unit);
    virtual void detach(CUnitInstance& unit);
    virtual void think(CUnitInstance& unit) = 0;
    // A hit from an attacker that is not the unit's enemy: by default a
    // living attacker becomes the enemy.
    virtual void onAttacked(CUnitInstance& unit, CUnitInstance* attacker);
    // The unit was linked to a vehicle (null: unlinked).
    virtual void onVehicleLinkChanged(CVehicleLink* link);
    virtual void onWeaponChanged(CUnitInstance& unit);
    virtual CType getType() const = 0;
    virtual const char* getName() const = 0;
    // The row (0 or 1) of the behaviour tables the unit plays.
    virtual int32_t getAlertLevel() const { return 1; }
    virtual void setAlertLevel(int32_t level);
    // Whether a squadron owns the director.
    virtual bool isShared() const { return true; }

protected:
    // Hits during the first seconds under an order do not break it.
    static constexpr float kOrderDeafness = 5.0f;
    // A pilot leaves the steering to its vehicle for this long.
    static constexpr float kPilotThinkDelay = 1.0f;

    // The unit goes after its attacker: PURSUIT, and a living attacker
    // becomes the enemy.
    void pursueAttacker(CUnitInstance& unit, CUnitInstance* attacker);
    // Clients see the decision; the unit walks to its destination, or to a
    // fresh one when it has none.
    static void walkToDestination(CUnitInstance& unit);
    // No enemy is left: the unit idles, and a weapon it took up for the
    // fight hands back to the one below.
    static void giveUpFight(CUnitInstance& unit);
    // The unit leaves IDLE or IDLE_VEHICLE: its weapon may act on it.
    static void endIdle(CUnitInstance& unit);
    // The unit steers toward its destination; a pilot hands it to the
    // vehicle he drives, whose own steering moves them both.
    static void steerOrDrive(CUnitInstance& unit);
    // A unit that awaits a mount charging at it thinks again next frame.
    static void watchChargingMount(CUnitInstance& unit);
    // The nearest enemy the unit may attack, or only observe when
    // `allowObserving`; null without one.
    static CUnitInstance* findEnemy(CUnitInstance& unit, bool allowObserving);
};
