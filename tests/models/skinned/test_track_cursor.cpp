#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include "models/skinned/CalTestModels.h"
#include "models/skinned/SameBits.h"
#include "models/skinned/cal3d/TrackCursor.h"

namespace {

using caltest::expectSameBits;

struct TTrackDeleter {
    void operator()(CalCoreTrack* track) const
    {
        track->destroy();
        delete track;
    }
};
using TTrackPtr = std::unique_ptr<CalCoreTrack, TTrackDeleter>;

// Keys at those times, each turned a little further about a tilted axis
// (`turnStep` radians a key) and moved along; `flip` gives every other key the
// negated quaternion, the same rotation, which Cal3D's blend turns back.
TTrackPtr makeTrack(const std::vector<float>& times, float turnStep, bool flip)
{
    TTrackPtr track(new CalCoreTrack());
    track->create();
    track->setCoreBoneId(0);
    for (size_t k = 0; k < times.size(); ++k) {
        auto* key = new CalCoreKeyframe();
        key->create();
        key->setTime(times[k]);
        key->setTranslation(CalVector(0.1f * k, 1.0f - 0.05f * k * k, std::sin(float(k))));
        CalQuaternion rotation = caltest::turn(CalVector(0.36f, 0.48f, 0.8f), turnStep * k + 0.3f);
        if (flip && k % 2 == 1)
            rotation = CalQuaternion(-rotation.x, -rotation.y, -rotation.z, -rotation.w);
        key->setRotation(rotation);
        track->addCoreKeyframe(key);
    }
    return track;
}

std::vector<float> evenTimes(int keys, float duration)
{
    std::vector<float> times;
    for (int k = 0; k < keys; ++k)
        times.push_back(duration * k / (keys - 1));
    return times;
}

struct TTrackCase {
    const char* name;
    std::vector<float> times;
    float turnStep;
    bool flip;
};

// Tracks of one key, of two, keyed at 30 a second, uneven ones added out of
// order, with keys at one time, with keys too close to interpolate (Cal3D's
// blend then mixes linearly) and with quaternions of opposite signs.
const TTrackCase trackCases[] = {
    {"one key", {0.5f}, 0.2f, false},
    {"two keys", {0.0f, 1.0f}, 0.9f, false},
    {"30 a second", evenTimes(31, 1.0f), 0.1f, false},
    {"uneven, added out of order", {0.4f, 0.0f, 0.1f, 0.75f, 0.2f, 1.2f}, 0.5f, false},
    {"keys at one time", {0.0f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 1.0f}, 0.4f, false},
    {"hardly turning", evenTimes(9, 2.0f), 1e-5f, false},
    {"signs flipping", evenTimes(7, 1.5f), 0.3f, true},
};

// The times an animation reads a track at, one after another.
struct TTimeCase {
    const char* name;
    std::vector<float> (*times)(float duration);
};

const TTimeCase timeCases[] = {
    {"a cycle's frames, wrapping",
     [](float duration) {
         std::vector<float> times;
         for (int frame = 0; frame < 200; ++frame)
             times.push_back(std::fmod(frame / 30.0f, duration));
         return times;
     }},
    {"an action running past its end in uneven steps",
     [](float duration) {
         std::vector<float> times;
         for (float time = -0.05f; time < duration * 1.6f; time += 0.013f + 0.02f * (times.size() % 3))
             times.push_back(time);
         return times;
     }},
    {"jumps back and forth",
     [](float duration) {
         std::vector<float> times;
         uint32_t seed = 12345u;
         for (int i = 0; i < 300; ++i) {
             seed = seed * 1664525u + 1013904223u;
             times.push_back((float(seed >> 8) / float(1u << 24) * 2.0f - 0.5f) * duration);
         }
         return times;
     }},
    {"on the keys and beside them",
     [](float duration) {
         std::vector<float> times;
         for (float key : {0.0f, 0.1f, 0.2f, 0.25f, 0.4f, 0.5f, 0.75f, 1.0f, 1.2f, duration}) {
             times.push_back(key);
             times.push_back(std::nextafter(key, -1.0f));
             times.push_back(std::nextafter(key, 2.0f * duration));
         }
         return times;
     }},
    {"times that are no number or endless",
     [](float duration) {
         const float inf = std::numeric_limits<float>::infinity();
         return std::vector<float>{0.5f * duration, std::numeric_limits<float>::quiet_NaN(), 0.2f, inf, -inf, 0.3f};
     }},
};

// The cursor reads every track at every time exactly as Cal3D's own search
// and interpolation do, whatever times it read before.
TEST(TrackCursor, ReadsEveryTrackAsCal3DDoes)
{
    for (const TTrackCase& trackCase : trackCases) {
        TTrackPtr track = makeTrack(trackCase.times, trackCase.turnStep, trackCase.flip);
        const float duration = trackCase.times.size() > 1 ? 1.0f : 0.5f;
        // One cursor carries on from case to case, as an animation's does.
        CTrackCursor carried(*track);
        for (const TTimeCase& timeCase : timeCases) {
            CTrackCursor fresh(*track);
            for (float time : timeCase.times(duration)) {
                SCOPED_TRACE(std::string(trackCase.name) + ", " + timeCase.name + ", time " + std::to_string(time));
                CalVector expectedTranslation, translation, carriedTranslation;
                CalQuaternion expectedRotation, rotation, carriedRotation;
                track->getState(time, expectedTranslation, expectedRotation);
                fresh.getState(time, translation, rotation);
                carried.getState(time, carriedTranslation, carriedRotation);
                expectSameBits(&translation.x, &expectedTranslation.x, 3, "translation");
                expectSameBits(&rotation.x, &expectedRotation.x, 4, "rotation");
                expectSameBits(&carriedTranslation.x, &expectedTranslation.x, 3, "carried translation");
                expectSameBits(&carriedRotation.x, &expectedRotation.x, 4, "carried rotation");
            }
        }
    }
}

// A cursor follows its track's keys as they are removed and added between
// reads.
TEST(TrackCursor, FollowsKeysRemovedAndAddedBetweenReads)
{
    TTrackPtr track = makeTrack({0.0f, 0.5f, 0.8f}, 0.4f, false);
    CTrackCursor cursor(*track);
    const auto expectAsCal3D = [&](float time) {
        CalVector translation, expectedTranslation;
        CalQuaternion rotation, expectedRotation;
        track->getState(time, expectedTranslation, expectedRotation);
        cursor.getState(time, translation, rotation);
        expectSameBits(&translation.x, &expectedTranslation.x, 3, "translation");
        expectSameBits(&rotation.x, &expectedRotation.x, 4, "rotation");
    };
    expectAsCal3D(0.9f);
    CalCoreKeyframe* removed = track->getCoreKeyframe(2);
    track->removeCoreKeyFrame(2);
    removed->destroy();
    delete removed;
    expectAsCal3D(0.9f);
    expectAsCal3D(0.3f);
    auto* key = new CalCoreKeyframe();
    key->create();
    key->setTime(0.7f);
    key->setTranslation(CalVector(5.0f, 0.0f, 0.0f));
    key->setRotation(caltest::turn(CalVector(0.0f, 1.0f, 0.0f), 1.0f));
    track->addCoreKeyframe(key);
    expectAsCal3D(0.9f);
    expectAsCal3D(0.6f);
}

} // namespace
