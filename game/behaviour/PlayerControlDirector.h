#pragma once
#include "game/behaviour/HumanDirector.h"
#include "game/orders/Destination.h"

// The director that turns a player's input into what his unit does: runs,
// strafes and turns relative to the camera's yaw, defends, fires combo
// steps, aims, and raises the hooks "action_query", "toggle_query",
// "post_event_action_click" and "on_unit_leaves_area_limits", queued for the
// next frame on behalf of the player. Without an enemy the unit runs where
// the player pushes it; with one it keeps facing the enemy and steps around
// it; a vehicle it pilots drives and turns.
class CPlayerControlDirector : public CHumanDirector {
public:
    // The forward axis above which the unit runs rather than walks.
    static constexpr float kRunThreshold = 0.85f;
    // A unit turning in place keeps turning until it is this close (radians).
    static constexpr float kKeepTurning = 0.1f;
    // How near the point it heads for counts as reached.
    static constexpr float kReachRadius = 0.2f;
    // How far ahead the two destinations lie: fighting, walking free, driving.
    static constexpr float kFightStep = 10.0f;
    static constexpr float kFightReach = 35.0f;
    static constexpr float kFreeStep = 10.0f;
    static constexpr float kFreeReach = 30.0f;
    static constexpr float kVehicleStep = 5.0f;
    // How long a unit the player leaves standing stays.
    static constexpr float kStandTime = 60.0f;
    // The turn a vehicle aims at when steered to one side.
    static constexpr float kVehicleTurn = 3.12414f;
    // The fade-out of a hit reaction the player walks out of.
    static constexpr float kCancelFade = 0.3f;
    // The think pause of a unit that pilots a vehicle.
    static constexpr float kRiderThinkPause = 1.0f;

    void think(CUnitInstance& unit) override;
    // A player's unit does not pick its enemy from the blows it takes.
    void onAttacked(CUnitInstance& unit, CUnitInstance* attacker) override;

    // The locomotion behaviour for the movement axes: `behaviour` keeps its
    // value where the axes do not decide.
    void chooseRunBehaviour(int& behaviour, bool moving, float turn) const;
    // The yaw the input steers toward, from the camera's; `behaviour`
    // becomes the run (moving) or standing behaviour.
    float computeMoveYaw(int& behaviour, bool moving) const;
    // Fill the two destinations: walking free, around the enemy, driving.
    void moveFree(int& behaviour, bool moving);
    void moveAgainstEnemy(int& behaviour, bool moving);
    void moveVehicle(int& behaviour, bool moving);

    const TDestination& getCurrentDestination() const { return currentDestination; }
    const TDestination& getDestination() const { return destination; }

private:
    // Steps 2 to 14 of a think, for the acting player.
    void thinkForPlayer(CUnitInstance& unit);
    // The behaviour the input asks for, or -1 when the unit is busy with an
    // action of its own (a parry, a combo) and the input only waits.
    int applyInput(CUnitInstance& unit, int behaviour, bool moving);
    void holdAim(CUnitInstance& body, bool hasTargetPoint);
    void steer(CUnitInstance& unit, int& behaviour, bool moving);
    void playBehaviour(CUnitInstance& unit, int behaviour, bool moving, bool stunned);
    // Both destinations at the controlled object's position.
    void standStill(float timeToStay);
    // Both destinations `step` and `reach` along the yaw from the controlled
    // object, or at its position when it turns in place.
    void placeAhead(float yaw, bool turningInPlace, float step, float reach);

    TDestination currentDestination;
    TDestination destination;
};
