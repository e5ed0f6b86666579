#pragma once
#include "engine/math/Point.h"

// The mouse as the user interface reads it each frame: the input manager fills
// it (IOManager::readMouse) and the screen manager derives its click events
// from it. The position is in 0..1 of the screen, y growing upwards, z 0.
class CMouseState {
public:
    virtual ~CMouseState() = default;
    virtual void setPosition(const TPoint& point) { position = point; }

    bool leftDown = false;
    bool rightDown = false;
    bool leftDoubleClick = false;
    bool rightDoubleClick = false;
    TPoint position;
};
