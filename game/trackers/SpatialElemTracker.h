#pragma once
#include "engine/support/ScriptObject.h"
#include "game/trackers/Tracker.h"

// Keeps the element on another placed object, turned the way that object
// faces. The followed object cannot be named in saved code, so the tracker is
// saved as a fixed tracker at the origin; scripts no longer make it. It
// finishes once the followed object is gone, whoever destroyed it (an element
// a script made may be collected at any time).
class CSpatialElemTracker : public CTracker {
public:
    explicit CSpatialElemTracker(const CSpatialElem* followed);

protected:
    bool updateElement(CSpatialElem& element, float dt) override;

private:
    TLiveRef<const CSpatialElem> followed;
};
