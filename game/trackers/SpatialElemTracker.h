#pragma once
#include "game/trackers/Tracker.h"

// Keeps the element on another placed object, turned the way that object
// faces. The followed object cannot be named in saved code, so the tracker is
// saved as a fixed tracker at the origin; scripts no longer make it.
class CSpatialElemTracker : public CTracker {
public:
    explicit CSpatialElemTracker(const CSpatialElem* followed);

protected:
    bool updateElement(CSpatialElem& element, float dt) override;

private:
    const CSpatialElem* followed;
};
