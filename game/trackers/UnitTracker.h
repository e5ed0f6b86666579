#pragma once
#include "engine/support/ScriptObject.h"
#include "game/trackers/Tracker.h"

class CUnitInstance;

// The trackers that carry an element along with a unit: on the unit itself,
// on one of its bones, or on the blade of what it holds in a hand. Each
// watches its unit and finishes once the unit is gone: dead, or destroyed
// with its level while a script still keeps the tracker (the unit is held
// by a live reference, which reads null then).

// On the unit, facing its way; never finishes while the unit lives.
class CUnitTracker : public CTracker {
public:
    explicit CUnitTracker(const CUnitInstance* unit);

    void writeLua(std::ostream& out) const override;

protected:
    bool updateElement(CSpatialElem& element, float dt) override;
    // Null once the unit is destroyed.
    const CUnitInstance* getUnit() const { return unit.get(); }

private:
    TLiveRef<const CUnitInstance> unit;
};

// On a point along a bone of the unit's skeleton: `offset` (0 to 1) along the
// bone's x axis. A bone the skeleton does not know leaves the element where
// it is; a number outside the skeleton's bones is reported and taken as
// such a bone.
class CUnitBoneTracker : public CUnitTracker {
public:
    CUnitBoneTracker(const CUnitInstance* unit, int boneId, float offset);
    // The bone's id comes from the skeleton of the unit's model.
    CUnitBoneTracker(const CUnitInstance* unit, const std::string& boneName, float offset);

    void writeLua(std::ostream& out) const override;

protected:
    bool updateElement(CSpatialElem& element, float dt) override;

private:
    int boneId;
    float offset;
};

// On the blade of the prop held in a hand slot (CCoreUnit::JointType): the
// point `blend` of the way from the trail's second point to its first,
// turned along the blade when `orient` is set. An empty hand leaves the
// element where it is.
class CUnitEdgeTracker : public CUnitTracker {
public:
    CUnitEdgeTracker(const CUnitInstance* unit, int jointType, float blend, bool orient);

    void writeLua(std::ostream& out) const override;

protected:
    bool updateElement(CSpatialElem& element, float dt) override;

private:
    int jointType;
    float blend;
    bool orient;
};
