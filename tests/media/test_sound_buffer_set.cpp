/*
 * Checks sets of identical sound buffers and the device that makes them, by reading parameters
 * back and by measuring the levels of the mixed output. A set is created from a wave file with a
 * fixed number of buffers, and a play takes a free one and returns its index. Starting a 3D sound
 * places it at once, but later changes to a sound or to the listener are deferred until the device
 * commits them. Positions are given in game space and reach the device with x negated. Tests that
 * change a level or a place let the output settle before they measure it.
 */
#include "media/SoundBufferSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SoundLoopback.h"
#include "common/WarningRecorder.h"
#include "engine/math/Random.h"
#include "media/DirectSound.h"
#include "media/RiffWaveFile.h"

using namespace wave_bytes;

namespace {

using CSoundBufferSetTest = CSoundLoopbackTest;

// Sets the position alone and leaves the distances at their defaults, which reach the device as a
// minimum of 1.
TSound3DParams placedAt(const TPoint& position)
{
    TSound3DParams params;
    params.position = position;
    return params;
}

TEST_F(CSoundBufferSetTest, CountsEveryBufferOfASetInFull)
{
    const std::string path = writeSine("sine.wav");
    std::unique_ptr<CSoundBufferSet> three, two;
    ASSERT_EQ(device.createBufferSet(&three, path, 0, 0, 3), S_OK);
    // One second of 16-bit mono at 22050 Hz takes 44100 bytes, counted once per buffer even though
    // the buffers hold the same wave. The second set adds to the count: 3 + 2 buffers make 220500
    // bytes.
    EXPECT_EQ(device.getBufferBytes(), 3 * 44100);
    ASSERT_EQ(device.createBufferSet(&two, path, DSBCAPS_CTRL3D, 0, 2), S_OK);
    EXPECT_EQ(device.getBufferBytes(), 5 * 44100);
    EXPECT_EQ(three->getCount(), 3u);
    EXPECT_EQ(three->getBufferSize(), 44100u);
    // Volume control is added to whatever flags the caller asks for, so setVolume also works on a
    // set created with none.
    EXPECT_EQ(two->getCreationFlags(), DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME);
    EXPECT_EQ(three->getWaveFile()->getPath(), path);
}

// One attempt to create a set. When the warning is null and the result is E_FAIL, the test does
// not look at what was logged.
struct TCreation {
    const char* name;
    Bytes wave;
    DWORD flags;
    int algorithm;
    HRESULT result;
    const char* warning; // with the path for %s, or null
};

TEST_F(CSoundBufferSetTest, ChecksTheWaveFormatAgainstTheFlags)
{
    const Bytes mono = pcmWave(1, 22050, sine(100, 22050, 440.0f, 1));
    const Bytes stereo = pcmWave(2, 22050, sine(100, 22050, 440.0f, 2));
    const Bytes adpcm = riff({{"fmt ", [] {
                                   Bytes body = formatBody(2, 1, 22050, 4);
                                   putWord(body, 0);
                                   return body;
                               }()},
                              {"data", Bytes(64, 0x11)}});
    const Bytes wide = riff({{"fmt ", formatBody(1, 1, 22050, 24)}, {"data", Bytes(60, 0)}});
    // The mono check applies when 3D control is the sole flag; with frequency control added, the
    // stereo file gets as far as DSERR_INVALIDPARAM and no warning. ADPCM is refused for flat sets
    // as well, with the same message. DS_NO_VIRTUALIZATION is a success code: the set exists, but
    // without the HRTF that was asked for. A flat set ignores the algorithm, so the same value
    // gives plain S_OK there.
    const std::vector<TCreation> cases = {
        {"mono, 3D", mono, DSBCAPS_CTRL3D, 0, S_OK, nullptr},
        {"stereo, 3D alone", stereo, DSBCAPS_CTRL3D, 0, E_FAIL, "Wave file '%s' must be mono for 3D control."},
        {"stereo, flat", stereo, 0, 0, S_OK, nullptr},
        {"stereo, 3D with frequency", stereo, DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY, 0, DSERR_INVALIDPARAM, nullptr},
        {"ADPCM, flat", adpcm, 0, 0, E_FAIL, "Wave file '%s' must be PCM for 3D control."},
        {"ADPCM, 3D", adpcm, DSBCAPS_CTRL3D, 0, E_FAIL, "Wave file '%s' must be PCM for 3D control."},
        {"24-bit PCM", wide, 0, 0, DSERR_BADFORMAT, nullptr},
        {"no data", pcmWave(1, 22050, {}), 0, 0, E_FAIL, nullptr},
        {"3D, full HRTF", mono, DSBCAPS_CTRL3D, 3, DS_NO_VIRTUALIZATION, nullptr},
        {"3D, light HRTF", mono, DSBCAPS_CTRL3D, 4, DS_NO_VIRTUALIZATION, nullptr},
        {"3D, no virtualisation", mono, DSBCAPS_CTRL3D, 2, S_OK, nullptr},
        {"flat, full HRTF", mono, 0, 3, S_OK, nullptr},
    };
    for (const TCreation& creation : cases) {
        SCOPED_TRACE(creation.name);
        const std::string path = writeWave("case.wav", creation.wave);
        CWarningRecorder warnings;
        // Declared inside the loop so that each case starts from null; a set left by an earlier
        // case would hide a failure.
        std::unique_ptr<CSoundBufferSet> set;
        EXPECT_EQ(device.createBufferSet(&set, path, creation.flags, creation.algorithm, 2), creation.result);
        // SUCCEEDED rather than a comparison with S_OK, because the two HRTF cases return another
        // success code and still yield a set.
        EXPECT_EQ(set != nullptr, SUCCEEDED(creation.result));
        if (creation.warning) {
            char expected[512];
            snprintf(expected, sizeof expected, creation.warning, path.c_str());
            EXPECT_EQ(warnings.all(), std::vector<std::string>({expected}));
        } else if (creation.result != E_FAIL) {
            EXPECT_TRUE(warnings.all().empty());
        }
    }
}

TEST_F(CSoundBufferSetTest, RefusesWhatItCannotMake)
{
    std::unique_ptr<CSoundBufferSet> set;
    const std::string path = writeSine("sine.wav");
    EXPECT_EQ(device.createBufferSet(&set, folder + "/missing.wav", 0, 0, 1), E_FAIL);
    EXPECT_EQ(device.createBufferSet(&set, "", 0, 0, 1), E_INVALIDARG);
    EXPECT_EQ(device.createBufferSet(&set, path, 0, 0, 0), E_INVALIDARG);
    EXPECT_EQ(device.createBufferSet(nullptr, path, 0, 0, 1), E_INVALIDARG);
    // The same pointer went through the failed calls above, so none of them may leave a half-made
    // set in it.
    EXPECT_EQ(set, nullptr);

    // A device that was never initialized answers with an error code and does not crash.
    // Initializing it without an output reports a missing driver.
    CSoundDevice closed;
    EXPECT_EQ(closed.createBufferSet(&set, path, 0, 0, 1), CO_E_NOTINITIALIZED);
    EXPECT_EQ(closed.setPrimaryBufferFormat(2, 22050, 16), CO_E_NOTINITIALIZED);
    platform::SoundListener* listener = nullptr;
    EXPECT_EQ(closed.get3DListener(&listener), CO_E_NOTINITIALIZED);
    EXPECT_EQ(closed.initialize(nullptr), DSERR_NODRIVER);
}

TEST_F(CSoundBufferSetTest, PlaysTheFirstFreeBufferAndRestartsARandomOneWhenAllAreBusy)
{
    std::unique_ptr<CSoundBufferSet> set;
    ASSERT_EQ(device.createBufferSet(&set, writeSine("sine.wav"), 0, 0, 3), S_OK);
    EXPECT_EQ(set->play(0, 0, 0, -1, 0), 0);
    EXPECT_EQ(set->play(0, 0, 0, -1, 0), 1);
    EXPECT_EQ(set->play(0, 0, 0, -1, 0), 2);
    EXPECT_TRUE(set->isPlaying(0) && set->isPlaying(1) && set->isPlaying(2));
    // An index past the last buffer counts as not playing and is no error.
    EXPECT_FALSE(set->isPlaying(3));

    // Frees the middle buffer, so the next play must search for a free one; simply counting on
    // from the last index would not find it.
    EXPECT_EQ(set->stop(1), S_OK);
    EXPECT_FALSE(set->isPlaying(1));
    EXPECT_EQ(set->getFreeBuffer(), set->getBuffer(1));
    EXPECT_EQ(set->play(0, 0, 0, -1, 0), 1);

    // All three busy: one of them starts again, drawn from the sounds' own
    // sequence rather than the game's.
    seedRandom(11);
    const int gameDraw = randomNumber();
    // Seeding again puts the game's sequence back to its start. The draw after the play equals
    // gameDraw only if the play took no number from that sequence.
    seedRandom(11);
    const int restarted = set->play(0, 0, 0, -1, 0);
    EXPECT_TRUE(restarted >= 0 && restarted < 3) << restarted;
    EXPECT_TRUE(set->isPlaying(0) && set->isPlaying(1) && set->isPlaying(2));
    EXPECT_EQ(randomNumber(), gameDraw);

    // A second of sound has played out: every buffer is free again.
    render(OUTPUT_RATE + OUTPUT_RATE / 10);
    EXPECT_FALSE(set->isPlaying(0) || set->isPlaying(1) || set->isPlaying(2));
    EXPECT_EQ(set->play(0, 0, 0, -1, 0), 0);
}

TEST_F(CSoundBufferSetTest, AFlatSoundIsHeardInTheMiddleAtItsVolume)
{
    std::unique_ptr<CSoundBufferSet> set;
    ASSERT_EQ(device.createBufferSet(&set, writeSine("sine.wav"), 0, 0, 1), S_OK);
    // Silence before the first play proves that the levels below come from this sound.
    EXPECT_LT(render().left, 1.0);

    ASSERT_EQ(set->play(0, 0, 0, -1, 0), 0);
    const TLevels full = render();
    EXPECT_GT(full.left, 2000.0);
    EXPECT_NEAR(full.right / full.left, 1.0, 0.01);

    // -20 dB is a tenth of the amplitude.
    set->setVolume(0, -2000);
    settle();
    const TLevels quiet = render();
    EXPECT_NEAR(quiet.left / full.left, 0.1, 0.01);

    // Stopped, it is silent; played again, it goes on where it was.
    EXPECT_EQ(set->stopAll(), S_OK);
    settle();
    EXPECT_LT(render().left, 1.0);
    EXPECT_EQ(set->resetAll(), S_OK);
    EXPECT_EQ(set->play(0, 0, 0, -1, 0), 0);
    EXPECT_GT(render().left, 2000.0);
}

struct TPlacement {
    const char* name;
    TPoint position;
    bool heardLeft;
};

TEST_F(CSoundBufferSetTest, A3DSoundIsHeardOnTheSideItsMirroredXGivesIt)
{
    std::unique_ptr<CSoundBufferSet> set;
    ASSERT_EQ(device.createBufferSet(&set, writeSine("sine.wav"), DSBCAPS_CTRL3D, 2, 1), S_OK);
    // The loop is started once, straight ahead, and the cases below then move the same playing
    // buffer. Ahead of the listener both ears should get the same level.
    const TLevels centre = [&] {
        set->play3D(placedAt({0.0f, 0.0f, 2.0f}), 0, DSBPLAY_LOOPING, 0);
        settle();
        return render();
    }();
    EXPECT_NEAR(centre.right / centre.left, 1.0, 0.05);
    // The game's +x reaches DirectSound as -x, its left.
    const std::vector<TPlacement> cases = {
        {"game +x", {2.0f, 0.0f, 0.0f}, true},
        {"game -x", {-2.0f, 0.0f, 0.0f}, false},
    };
    for (const TPlacement& placement : cases) {
        SCOPED_TRACE(placement.name);
        set->setSoundParams(0, placedAt(placement.position));
        // setSoundParams is deferred, so without the commit the sound would still be heard in the
        // middle.
        device.commitDeferredSettings();
        settle();
        const TLevels levels = render();
        if (placement.heardLeft)
            EXPECT_GT(levels.left, 3.0 * levels.right);
        else
            EXPECT_GT(levels.right, 3.0 * levels.left);
    }
}

TEST_F(CSoundBufferSetTest, A3DSoundFadesWithDistanceOnceTheListenerCommits)
{
    std::unique_ptr<CSoundBufferSet> set;
    ASSERT_EQ(device.createBufferSet(&set, writeSine("sine.wav"), DSBCAPS_CTRL3D, 0, 1), S_OK);
    TSound3DParams params = placedAt({0.0f, 0.0f, 2.0f});
    params.minDistance = 0.5f; // reaches the device as 1
    // The new sound is heard at its place with no commit, unlike the change made further down.
    ASSERT_EQ(set->play3D(params, 0, DSBPLAY_LOOPING, 0), 0);
    settle();
    const TLevels near = render();

    set->setSoundParams(0, placedAt({0.0f, 0.0f, 4.0f}));
    // Still at the old level, as the new distance waits for the commit. After it the level falls
    // with the inverse of the distance, from 1/2 at 2 to 1/4 at 4, which is half. Both parameter
    // sets reach the device with a minimum distance of 1, so the distance alone makes the
    // difference.
    EXPECT_NEAR(render().left / near.left, 1.0, 0.02);
    device.commitDeferredSettings();
    settle();
    EXPECT_NEAR(render().left / near.left, 0.5, 0.03);
}

TEST_F(CSoundBufferSetTest, TheListenerMovesWithItsXMirroredWhenCommitted)
{
    std::unique_ptr<CSoundBufferSet> set;
    ASSERT_EQ(device.createBufferSet(&set, writeSine("sine.wav"), DSBCAPS_CTRL3D, 0, 1), S_OK);
    ASSERT_EQ(set->play3D(placedAt({4.0f, 0.0f, 0.0f}), 0, DSBPLAY_LOOPING, 0), 0);
    settle();
    const TLevels before = render();
    EXPECT_GT(before.left, 3.0 * before.right);

    // The sound stays at game x = 4 while the listener goes from 0 to 8. On the device that is -4
    // seen from -8, so the sound passes from the left ear to the right.
    TListenerParams listener;
    listener.position = {8.0f, 0.0f, 0.0f};
    listener.front = {0.0f, 0.0f, 1.0f};
    ASSERT_EQ(device.setListenerParams(listener), S_OK);
    const TLevels deferred = render();
    EXPECT_GT(deferred.left, 3.0 * deferred.right);
    device.commitDeferredSettings();
    settle();
    const TLevels after = render();
    EXPECT_GT(after.right, 3.0 * after.left);
}

TEST_F(CSoundBufferSetTest, TheListenerReachesTheDeviceWithXNegated)
{
    TListenerParams listener;
    listener.position = {3.0f, 0.0f, 5.0f};
    listener.front = {0.0f, 0.0f, 1.0f};
    listener.top = {0.5f, 1.0f, 0.0f};
    ASSERT_EQ(device.setListenerParams(listener), S_OK);
    platform::SoundListener* deviceListener = nullptr;
    ASSERT_EQ(device.get3DListener(&deviceListener), S_OK);
    DS3DLISTENER given;
    // The listener reports the new values although nothing has been committed; the commit decides
    // when they are heard.
    ASSERT_EQ(deviceListener->GetAllParameters(&given), S_OK);
    EXPECT_EQ(given.vPosition.x, -3.0f);
    EXPECT_EQ(given.vPosition.z, 5.0f);
    EXPECT_EQ(given.vOrientFront.z, 1.0f);
    // The orientation vectors are mirrored like the position. A front or top left unmirrored would
    // not match the mirrored world and would turn the sides round.
    EXPECT_EQ(given.vOrientTop.x, -0.5f);
    // The device object keeps the parameters in game space, so a caller reads back the x it has
    // set.
    EXPECT_EQ(device.getListenerParams().position.x, 3.0f);
}

TEST_F(CSoundBufferSetTest, Play3DKeepsTheVolumeAndShiftsTheFrequency)
{
    std::unique_ptr<CSoundBufferSet> set;
    ASSERT_EQ(device.createBufferSet(&set, writeSine("sine.wav"), DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY, 0, 2), S_OK);
    // Set before the play, on the buffer that the play will take as the first free one. play3D
    // must not put it back to full.
    set->setVolume(0, -1000);
    ASSERT_EQ(set->play3D(placedAt({0.0f, 0.0f, 1.0f}), 0, 0, 100), 0);
    int32_t volume = 0;
    ASSERT_EQ(set->getBuffer(0)->GetVolume(&volume), S_OK);
    EXPECT_EQ(volume, -1000);
    DWORD frequency = 0;
    ASSERT_EQ(set->getBuffer(0)->GetFrequency(&frequency), S_OK);
    // The last argument of play3D is added to the file's own rate: 22050 + 100. The set needs
    // frequency control for this.
    EXPECT_EQ(frequency, 22150u);
    platform::SoundBuffer* buffer3D = nullptr;
    ASSERT_EQ(set->get3DBuffer(0, &buffer3D), S_OK);
    DS3DBUFFER given;
    ASSERT_EQ(buffer3D->GetAllParameters(&given), S_OK);
    EXPECT_EQ(given.flMinDistance, 1.0f);
    EXPECT_EQ(given.flMaxDistance, 1000000000.0f);
    // The set has buffers 0 and 1, so 2 is the first index past its end.
    EXPECT_EQ(set->get3DBuffer(2, &buffer3D), E_INVALIDARG);
}

TEST_F(CSoundBufferSetTest, ReportsBuffersItDoesNotHaveAndFailedVolumes)
{
    std::unique_ptr<CSoundBufferSet> set;
    ASSERT_EQ(device.createBufferSet(&set, writeSine("sine.wav"), 0, 0, 1), S_OK);
    CWarningRecorder warnings;
    // setSoundParams and setVolume return nothing, so their failures show up as warnings. A volume
    // of 100 is refused because DirectSound volumes are attenuations, from -10000 up to 0.
    set->setSoundParams(4, TSound3DParams());
    set->setVolume(0, 100);
    set->setVolume(3, 0);
    EXPECT_EQ(warnings.all(), std::vector<std::string>({"Buffer not found in setSoundParams",
                                                        "Failed to setVolume 'DSERR_INVALIDPARAM'",
                                                        "CSoundBufferSet: no buffer 3 to set the volume of"}));
    platform::SoundBuffer* buffer3D = nullptr;
    // The buffer exists but was made without 3D control, hence a missing interface rather than a
    // bad index.
    EXPECT_EQ(set->get3DBuffer(0, &buffer3D), E_NOINTERFACE);
    EXPECT_EQ(set->stop(5), E_INVALIDARG);
}

} // namespace
