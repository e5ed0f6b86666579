#pragma once
#include <memory>

#include "engine/cameras/CameraController.h"
#include "engine/math/SpatialElem.h"

class CTracker;

// A camera whose eye and target are carried by two trackers, each moving a
// point of its own (placed where the camera's eye and target were when the
// controller was made) plus an offset. When both trackers are done the
// controller finishes and the camera glides back to the controller below over
// the time given at construction. A missing tracker counts as done and leaves
// its point where it is.
class CCameraControllerTracked : public CCameraController {
public:
    CCameraControllerTracked(std::unique_ptr<CTracker> eyeTracker, const TPoint& eyeOffset,
                             std::unique_ptr<CTracker> targetTracker, const TPoint& targetOffset, float blendOutSeconds,
                             const CCamera& camera);
    ~CCameraControllerTracked() override;

    bool update(float elapsedSeconds, CCamera& camera) override;
    void to_lua_code(std::ostream& out) const override;

private:
    struct TTrackedPoint {
        std::unique_ptr<CTracker> tracker;
        CSpatialElem element;
        TPoint offset;

        bool track(float elapsedSeconds);
        TPoint getPosition() const { return element.get_position() + offset; }
        void writeLua(std::ostream& out) const;
    };

    TTrackedPoint eye;
    TTrackedPoint target;
};
