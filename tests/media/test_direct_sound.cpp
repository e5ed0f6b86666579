/*
 * Checks the values that the game's sound parameters take on their way to DirectSound, the
 * defaults of the listener, and the choice of 3D algorithm by number. No sound device is opened.
 */
#include "media/DirectSound.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TSound3DParams, ReachesDirectSoundMirroredWithItsDistancesSettled)
{
    TSound3DParams params;
    params.mode = DS3DMODE_HEADRELATIVE;
    params.position = {1.0f, 2.0f, 3.0f};
    params.velocity = {-4.0f, 5.0f, 6.0f};
    params.insideConeAngle = 90.9f;
    params.outsideConeAngle = 180.2f;
    params.coneOrientation = {1.0f, 0.0f, 0.0f};
    params.coneOutsideVolume = -500;
    params.maxDistance = 50.0f;
    // Pairs of the minimum distance given and the one that arrives: values below 1 are raised to
    // 1, and 3.5 passes unchanged.
    const std::vector<std::pair<float, float>> minimumDistances = {{0.5f, 1.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {3.5f, 3.5f}};
    for (const auto& [given, reached] : minimumDistances) {
        params.minDistance = given;
        const DS3DBUFFER buffer = params.toDirectSound3DBuffer();
        EXPECT_EQ(buffer.flMinDistance, reached);
        // The maximum distance of 50 set above does not arrive; a fixed huge one takes its place.
        EXPECT_EQ(buffer.flMaxDistance, 1000000000.0f);
        EXPECT_EQ(buffer.dwSize, 64u);
        EXPECT_EQ(buffer.dwMode, DS3DMODE_HEADRELATIVE);
        // Position and velocity change the sign of x, while the cone orientation below keeps it.
        EXPECT_EQ(buffer.vPosition.x, -1.0f);
        EXPECT_EQ(buffer.vPosition.y, 2.0f);
        EXPECT_EQ(buffer.vPosition.z, 3.0f);
        EXPECT_EQ(buffer.vVelocity.x, 4.0f);
        // Angles become whole degrees by cutting off the fraction, so 90.9 gives 90.
        EXPECT_EQ(buffer.dwInsideConeAngle, 90u);
        EXPECT_EQ(buffer.dwOutsideConeAngle, 180u);
        EXPECT_EQ(buffer.vConeOrientation.x, 1.0f);
        EXPECT_EQ(buffer.lConeOutsideVolume, -500);
    }
}

TEST(TListenerParams, StartsAtTheOriginLookingNowhereWithItsTopUp)
{
    const TListenerParams params;
    EXPECT_EQ(params.size, 64u);
    EXPECT_EQ(params.front.z, 0.0f);
    EXPECT_EQ(params.top.y, 1.0f);
    EXPECT_EQ(params.rolloffFactor, 1.0f);
}

TEST(CSoundDevice, NamesTheThreeDAlgorithmOfEachKind)
{
    // Kinds 2 to 4 have algorithms of their own; 0, 1 and the out-of-range 5 fall back to the
    // default.
    const std::vector<std::pair<int, GUID>> kinds = {{0, DS3DALG_DEFAULT},           {1, DS3DALG_DEFAULT},
                                                     {2, DS3DALG_NO_VIRTUALIZATION}, {3, DS3DALG_HRTF_FULL},
                                                     {4, DS3DALG_HRTF_LIGHT},        {5, DS3DALG_DEFAULT}};
    for (const auto& [kind, algorithm] : kinds)
        EXPECT_TRUE(CSoundDevice::get3DAlgorithm(kind) == algorithm) << kind;
}

} // namespace
