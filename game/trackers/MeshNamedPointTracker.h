#pragma once
#include <string>

#include "engine/math/Point.h"
#include "game/trackers/Tracker.h"

// Holds the element on a named point of a static mesh instance (the first
// instance of that name that has the point), turned along the point's
// direction when asked; never finishes. The point is looked up until it is
// found and then kept: meshes do not move.
class CMeshNamedPointTracker : public CTracker {
public:
    CMeshNamedPointTracker(std::string meshName, std::string pointName, bool orient);

    void writeLua(std::ostream& out) const override;

protected:
    bool updateElement(CSpatialElem& element, float dt) override;

private:
    void findPoint();

    std::string meshName;
    std::string pointName;
    bool orient;
    TPoint pointPosition;
    TPoint pointDirection;
    bool found = false;
};
