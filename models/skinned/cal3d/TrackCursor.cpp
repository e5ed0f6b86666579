#include "models/skinned/cal3d/TrackCursor.h"

#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

namespace {

// Cal3D's track and keyframe keep their data protected and hand it out
// through calls into the library; a pointer to the protected member, formed
// in a derived class, reads it in place.
struct TTrackData : CalCoreTrack {
    static const std::vector<CalCoreKeyframe*>& keyframes(const CalCoreTrack& track)
    {
        return track.*(&TTrackData::m_keyframes);
    }
};

struct TKeyframeData : CalCoreKeyframe {
    static const CalVector& translation(const CalCoreKeyframe& key) { return key.*(&TKeyframeData::m_translation); }
    static const CalQuaternion& rotation(const CalCoreKeyframe& key) { return key.*(&TKeyframeData::m_rotation); }
};

// Steps forward over this many keyframes at most before searching instead.
constexpr int kSteps = 4;

} // namespace

void CTrackCursor::getState(float time, CalVector& translation, CalQuaternion& rotation)
{
    const std::vector<CalCoreKeyframe*>& keys = TTrackData::keyframes(*track);
    // With one keyframe Cal3D answers it at every time (and a track without
    // any is no sound track); its own answer costs no search then.
    if (keys.size() < 2) {
        track->getState(time, translation, rotation);
        return;
    }
    seek(keys, time);
    const CalCoreKeyframe& before = *keys[after - 1];
    const CalCoreKeyframe& next = *keys[after];
    // Cal3D's interpolation, operation for operation: a time outside the
    // keyframes extrapolates from the first or last two.
    const float factor = (time - before.getTime()) / (next.getTime() - before.getTime());
    translation = TKeyframeData::translation(before);
    translation.blend(factor, TKeyframeData::translation(next));
    rotation = TKeyframeData::rotation(before);
    rotation.blend(factor, TKeyframeData::rotation(next));
}

void CTrackCursor::seek(const std::vector<CalCoreKeyframe*>& keys, float time)
{
    const int last = static_cast<int>(keys.size()) - 1;
    // Every keyframe before `after` must be at or before the time; the
    // comparisons are Cal3D's, so a time that is not a number lands where
    // its search puts it.
    if (after <= last && (after == 1 || time >= keys[after - 1]->getTime())) {
        for (int step = 0; step < kSteps; ++step) {
            if (after == last || !(time >= keys[after]->getTime()))
                return;
            ++after;
        }
    }
    int lower = 0;
    int upper = last;
    while (lower < upper - 1) {
        const int middle = (lower + upper) / 2;
        if (time >= keys[middle]->getTime())
            lower = middle;
        else
            upper = middle;
    }
    after = upper;
}
