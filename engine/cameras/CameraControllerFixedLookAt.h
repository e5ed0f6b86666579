#pragma once
#include "engine/cameras/CameraController.h"
#include "engine/math/Point.h"

class CSpatialElem;

// A camera standing at one point and watching a placed object wherever it
// goes. The object is not owned: the game keeps it alive while watched.
class CCameraControllerFixedLookAt : public CCameraController {
public:
    CCameraControllerFixedLookAt(const TPoint& position, const CSpatialElem& element)
        : position(position), element(element)
    {
    }

    bool update(float elapsedSeconds, CCamera& camera) override;
    // Names the object by its network text, so it is found again on load.
    void to_lua_code(std::ostream& out) const override;

private:
    TPoint position;
    const CSpatialElem& element;
};
