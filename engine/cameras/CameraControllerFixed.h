#pragma once
#include "engine/cameras/CameraController.h"
#include "engine/math/Point.h"

// A camera standing at one point and looking at another; scripts move either
// point while it runs.
class CCameraControllerFixed : public CCameraController {
public:
    CCameraControllerFixed(const TPoint& position, const TPoint& target) : position(position), target(target) {}

    bool update(float elapsedSeconds, CCamera& camera) override;
    void to_lua_code(std::ostream& out) const override;

    void setPosition(const TPoint& point) { position = point; }
    void setTarget(const TPoint& point) { target = point; }

private:
    TPoint position;
    TPoint target;
};
