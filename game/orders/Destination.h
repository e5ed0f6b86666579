#pragma once
#include <iosfwd>

#include "engine/math/Point.h"

class CSpatialElem;
class CXMLAttributes;

// Where a unit walks next, how it faces on the way and there, how close counts
// as arrived and how long it then waits. Every unit holds two (its destination
// and the one it is moving to now); directors, weapon controllers and
// destination trackers fill them directly, and a disabled record makes the
// unit ask its tracker for the next one. A plain record, copied by value.
struct TDestination {
    // How the unit turns on the way; the names are the ones the unit's debug
    // line prints.
    enum EYawType {
        NO_CHANGE_YAW = 0,
        USE_DEST_YAW = 1,
        FACE_ENEMY = 2,
        FACE_ENEMY_ORBIT = 3,
        FACE_DEST_LOC = 4,
        ROT_VEH_RUN = 5,
        ROT_VEH = 6,
        NO_POS = 7,
    };
    static constexpr int kYawTypeCount = 8;
    static constexpr float kDefaultReachRadius = 0.01f;
    // "NoChangeYaw" .. "NoPos"; "" for a value outside the table.
    static const char* yawTypeName(int yawType);

    bool enabled = false;
    TPoint loc;
    int yaw_type = FACE_DEST_LOC;
    // Radians: the facing to take, for the yaw types that use it.
    float yaw = 0.0f;
    // The object FACE_ENEMY_ORBIT faces; not owned.
    CSpatialElem* target = nullptr;
    // Set while more points of a route follow: the unit walks on through
    // `loc` without stopping or turning.
    bool passThrough = false;
    float reach_radius = kDefaultReachRadius;
    // Set when obstacle handling moved the point; the unit then walks right
    // up to it instead of slowing down on the approach. Not saved.
    bool adjusted = false;
    // Seconds the unit stays at `loc` before the record is dropped.
    float time_to_stay = 0.0f;
    // Game time at which the unit drops the record; negative for never.
    float expiryTime = -1.0f;

    bool isEnabled() const { return enabled; }
    void setEnabled(bool value) { enabled = value; }
    const TPoint& getLocation() const { return loc; }
    // Whether a unit at the position facing the yaw has `loc` behind it; only
    // FACE_ENEMY walks backwards, so only it answers true.
    bool isBehind(const TPoint& position, float facingYaw) const;

    // The attributes of a "destination" element of a unit's status, read into
    // a fresh record: the target is cleared (the caller resolves "target_id"
    // and chooses the record by "type"). Missing numbers read 0. A record
    // with a number that is not finite or an unknown yaw type is refused with
    // a warning: false, and the record is left as it was.
    bool readXML(const CXMLAttributes& attributes);
    // One "destination" element on one line, attributes in a fixed order;
    // `type` says which of the unit's records it is (0 its destination, 1 the
    // one it is moving to). The pass-through flag and the expiry time are
    // not kept.
    void writeXML(std::ostream& stream, int type) const;
};
