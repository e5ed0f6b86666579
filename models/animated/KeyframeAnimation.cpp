/*
 * Reads a keyframe file into one track per object and interpolates poses from those tracks. An
 * object's start opens a new track, its keys are checked and appended to it, and its end adds the
 * guard keys that sampling depends on. The inObject flag ties these steps together: it decides
 * whether a key has a track to go to and lets each track be closed only once.
 */
#include "models/animated/KeyframeAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace {

// The single-precision value of pi / 180 the files' degrees are turned with.
constexpr float kDegreesToRadians = 0.0174533f;
// Times, coordinates and angles beyond these are typing errors; they would
// also pass the guard keys or the empty box's corners.
constexpr float kMaxTime = 1e6f;
constexpr float kMaxValue = 1e5f;

bool isSane(float value, float limit)
{
    // NaN and infinities fail the first test; the limit itself is still accepted, with either
    // sign.
    return std::isfinite(value) && std::fabs(value) <= limit;
}

bool isSane(const TPoint& p)
{
    return isSane(p.x, kMaxValue) && isSane(p.y, kMaxValue) && isSane(p.z, kMaxValue);
}

TPoint lerp(const TPoint& a, const TPoint& b, float f)
{
    return a + (b - a) * f;
}

} // namespace

void TKeyframeTrack::close()
{
    if (keys.empty())
        return;
    // Copies, not references, because the insertions below may move the keys in memory. Keys at 0
    // and 2 become -1e10, 0, 2 and 1e10.
    TKeyframe first = keys.front();
    TKeyframe last = keys.back();
    first.time = -kGuardTime;
    last.time = kGuardTime;
    keys.insert(keys.begin(), first);
    keys.push_back(last);
    closed = true;
}

void TKeyframeTrack::sample(float time, TPoint& position, TMatrix& rotation, TPoint& scale) const
{
    // Leaving both guards out of the search means that the result always has a key before it and
    // is itself a valid key, even for times outside the range. Two keys with the same time make a
    // jump: at that time the first one's pose is used, just after it the second's.
    const auto later = std::lower_bound(keys.begin() + 1, keys.end() - 1, time,
                                        [](const TKeyframe& key, float t) { return key.time < t; });
    const TKeyframe& next = *later;
    const TKeyframe& prev = *(later - 1);
    const float span = next.time - prev.time;
    // With keys at 0 and 2, a time of 0.5 gives 0.25, a quarter of the way to the later key.
    const float f = span > 0.0f ? (time - prev.time) / span : 0.0f;
    position = lerp(prev.position, next.position, f);
    scale = lerp(prev.scale, next.scale, f);
    // The angles take no shortest way round: from 170 to -170 degrees a part turns back through 0.
    rotation.setEulerRotation(lerp(prev.rotation, next.rotation, f));
}

void CKeyframeAnimation::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "animation") {
        tracks.clear();
        inObject = false;
    } else if (name == "object") {
        // An object inside another ends the outer one.
        endElement(name);
        tracks.emplace_back();
        tracks.back().objectId = attributes.getString("id", "");
        inObject = true;
    } else if (name == "key") {
        readKey(attributes);
    } else if (name == "box") {
        readBox(attributes);
    }
}

void CKeyframeAnimation::endElement(const std::string& name)
{
    // Without the flag, a stray end could close a track twice or reach for a track that does not
    // exist.
    if (name != "object" || !inObject)
        return;
    inObject = false;
    tracks.back().close();
}

void CKeyframeAnimation::readKey(const CXMLAttributes& attributes)
{
    if (!inObject) {
        logWarning("KeyframeAnimation: a key outside any object is skipped (%s)", describePosition().c_str());
        return;
    }
    TKeyframe key;
    key.time = attributes.getFloat("time", 0.0f);
    key.position = attributes.getPoint("position");
    key.rotation = attributes.getPoint("rotation") * kDegreesToRadians;
    key.scale = attributes.getPoint("scale");
    // The rotation is already in radians here, so its limit applies to radians, not to the degrees
    // in the file.
    if (!isSane(key.time, kMaxTime) || !isSane(key.position) || !isSane(key.rotation) || !isSane(key.scale)) {
        logWarning("KeyframeAnimation: a key with numbers out of range is skipped (%s)", describePosition().c_str());
        return;
    }
    std::vector<TKeyframe>& keys = tracks.back().keys;
    // The sampler's search needs ascending times.
    if (!keys.empty() && key.time < keys.back().time) {
        logWarning("KeyframeAnimation: key at time %g comes after time %g and is skipped (%s)", key.time,
                   keys.back().time, describePosition().c_str());
        return;
    }
    // Only accepted keys count towards the length, and it never drops below 0, even when the key
    // times are negative.
    length = std::max(length, key.time);
    keys.push_back(key);
}

void CKeyframeAnimation::readBox(const CXMLAttributes& attributes)
{
    const TPoint low = attributes.getPoint("min_loc");
    const TPoint high = attributes.getPoint("max_loc");
    // Checked before the box is touched, so a bad element leaves the earlier box in place.
    if (!isSane(low) || !isSane(high)) {
        logWarning("KeyframeAnimation: a box with numbers out of range is skipped (%s)", describePosition().c_str());
        return;
    }
    box.reset();
    box.min = low;
    box.max = high;
}
