#pragma once
#include "game/trackers/Tracker.h"

// Holds the element in front of the current camera at a distance, turned
// the way the camera looks; never finishes.
class CCameraTracker : public CTracker {
public:
    explicit CCameraTracker(float distance) : distance(distance) {}

    void writeLua(std::ostream& out) const override;

protected:
    bool updateElement(CSpatialElem& element, float dt) override;

private:
    float distance;
};
