#pragma once
#include "game/behaviour/BowController.h"

// A bow on a heavy vehicle: it shoots as a bow, and strikes an enemy that
// comes within kNearDistance with the vehicle itself, standing where it is.
class CBowVehicleController : public CBowController {
public:
    // The vehicle model's strike at a close enemy; without it the strike is
    // a plain swing.
    static constexpr const char* kCloseAttackAnimation = "vehicle_short_attack";

    bool canAttack() const override;
    void think() override;
    TDestination getPursuitDestination() override;
    void attack() override;
    void onAttackEnded() override;
    const char* getTypeName() const override { return "bowVehicle"; }

private:
    bool isEnemyClose() const;
};
