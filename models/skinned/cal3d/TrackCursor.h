#pragma once
#include <vector>

#include <cal3d/quaternion.h>
#include <cal3d/vector.h>

class CalCoreKeyframe;
class CalCoreTrack;

// Reads a core track's state at a time exactly as `CalCoreTrack::getState`
// does, to the bit, but remembers which keyframes the last read fell between.
// An animation's time moves forward a little each frame, so the next read
// mostly finds its keyframes where the last one did, where Cal3D searches the
// whole track again through keyframe objects scattered over the heap, and
// calls into the library for each keyframe's state. A time before the last
// one (a cycle wrapping round) or far past it is searched for as Cal3D does.
//
// Cal3D keeps a track's keyframes in time order (it sorts them as they are
// added); the cursor relies on that as its binary search does.
class CTrackCursor {
public:
    explicit CTrackCursor(CalCoreTrack& track) : track(&track) {}

    CalCoreTrack& getTrack() const { return *track; }
    void getState(float time, CalVector& translation, CalQuaternion& rotation);

private:
    void seek(const std::vector<CalCoreKeyframe*>& keys, float time);

    CalCoreTrack* track;
    // The keyframe after `time` as Cal3D's search finds it: the first after
    // the first keyframe whose time is above `time`, else the last.
    int after = 1;
};
