#pragma once
#include "game/behaviour/BowController.h"

// A bow on a heavy vehicle: it shoots as a bow, and strikes close enemies
// with the vehicle itself.
class CBowVehicleController : public CBowController {
public:
    const char* getTypeName() const override { return "bowVehicle"; }
};
