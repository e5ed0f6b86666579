// Sounds at objects in the world: distance cut-off and attenuation, the side
// they are heard on, following an object and ending with it, and the listener
// at the camera.
#include <cmath>

#include "SoundManagerFixture.h"
#include "engine/math/SpatialElem.h"
#include "game/script/ObjectWatchRegistry.h"
#include "media/SoundBufferSet.h"
#include "platform/SoundBuffer.h"

namespace {

// Keeps the objects that sounds are attached to and starts sounds on them. The helpers work
// together: at() makes an object, play() starts a sound on it, placement() reads what its buffer
// was given and heard() measures what comes out of the mix.
class CSound3DTest : public CSoundManagerTest {
protected:
    // A new object is made at each call. Each one is allocated by itself, so a pointer returned
    // earlier stays valid when the vector grows.
    CSpatialElem* at(const TPoint& position)
    {
        places.push_back(std::make_unique<CSpatialElem>());
        places.back()->set_position(position);
        return places.back().get();
    }
    // Takes variant 0 without a check, so the type must have been loaded before. A null result
    // means that the manager did not start the sound, which several tests expect.
    CEffect3D* play(const char* type, CSpatialElem& object)
    {
        return sounds().play3D(*sounds().findSound(type, 0), object);
    }
    // Reads the parameters back from the very buffer the sound occupies, found through its
    // definition's buffer set and its buffer index. They are in device space, where x has the
    // opposite sign to the game's.
    DS3DBUFFER placement(const CEffect3D& sound)
    {
        DS3DBUFFER parameters;
        sound.getDefinition()->bufferSet->getBuffer(sound.getBufferIndex())->GetAllParameters(&parameters);
        return parameters;
    }
    // The level of a sound heard alone, after the ramps.
    TLevels heard()
    {
        settle();
        return render();
    }

    std::vector<std::unique_ptr<CSpatialElem>> places;
};

TEST_F(CSound3DTest, AFlatEffectFadesToItsMaximumDistanceAndIsCutOffBeyond)
{
    load("<effect type=\"clash\" file=\"" + writeSine("clash.wav", 3.0) + "\" mindist=\"10\" maxdist=\"50\"/>");
    // The reference level is taken at distance 1, well inside the minimum distance of 10. The
    // later levels are divided by it, so the expected ratios do not depend on how loud the file
    // is.
    const double full = [&] {
        CEffect3D* near = play("clash", *at({0.0f, 0.0f, 1.0f}));
        const double level = heard().left;
        near->stop();
        return level;
    }();
    EXPECT_GT(full, 1000.0);
    // Up to the minimum distance, 10 included, the effect is at full level. Beyond it the volume
    // is 1 - distance / maxdist, spread over 30 dB: at 25 of 50 it is 0.5, so -15 dB or a ratio of
    // 0.1778; at 40 it is 0.2, so -24 dB or 0.0631; at 50 it is 0, so -30 dB or 0.0316. A NaN
    // distance counts as out of reach.
    const struct {
        float distance;
        double ratio; // -1: not started
    } cases[] = {{5.0f, 1.0}, {10.0f, 1.0}, {25.0f, 0.1778}, {40.0f, 0.0631},
                 {50.0f, 0.0316}, {60.0f, -1.0}, {std::nanf(""), -1.0}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.distance);
        CEffect3D* sound = play("clash", *at({0.0f, 0.0f, test.distance}));
        if (test.ratio < 0.0) {
            EXPECT_EQ(sound, nullptr);
            continue;
        }
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->getObject(), nullptr) << "a flat effect follows nothing";
        EXPECT_NEAR(heard().left / full, test.ratio, 0.01);
        sound->stop();
        // Stopping does not take the sound off the manager's list; the update does. Without it the
        // sound of the case at 50 would still be listed when the loop ends, as the two cases after
        // it start nothing.
        sounds().update(TPoint(), 0.0f);
    }
    EXPECT_TRUE(sounds().get3DSounds().empty()) << "stopped sounds leave at the next update";
}

TEST_F(CSound3DTest, A3DEffectIsHeardOnItsSideUpToItsMaximumDistance)
{
    load("<effect3D type=\"arrow\" file=\"" + writeSine("arrow.wav", 3.0) + "\" mindist=\"0.2\" maxdist=\"30\"/>");
    EXPECT_EQ(play("arrow", *at({40.0f, 0.0f, 0.0f})), nullptr) << "beyond its maximum distance";
    const struct {
        const char* name;
        TPoint position;
        bool left;
    } cases[] = {{"game +x", {3.0f, 0.0f, 0.0f}, true}, {"game -x", {-3.0f, 0.0f, 0.0f}, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CEffect3D* sound = play("arrow", *at(test.position));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(placement(*sound).flMinDistance, 1.0f) << "raised to 1";
        EXPECT_EQ(placement(*sound).vPosition.x, -test.position.x) << "x mirrored";
        const TLevels levels = heard();
        // The conditionals put the side that should be louder first, so one comparison serves both
        // cases. A factor of three is about 9.5 dB.
        EXPECT_GT(test.left ? levels.left : levels.right, 3.0 * (test.left ? levels.right : levels.left));
        // Ends the sound and empties the list at once, with no update needed, so the next position
        // is heard alone.
        sounds().stopAll3DSounds();
    }
}

TEST_F(CSound3DTest, ThreeDSoundsFadeWithDistance)
{
    load("<effect3D type=\"arrow\" file=\"" + writeSine("arrow.wav", 3.0) + "\" mindist=\"2\" maxdist=\"100\"/>");
    const auto levelAt = [&](float distance) {
        play("arrow", *at({0.0f, 0.0f, distance}));
        const double level = heard().left;
        sounds().stopAll3DSounds();
        return level;
    };
    const double inside = levelAt(1.0f);
    // With a minimum distance of 2, both 1 and 2 are at full level. At 8 the level is 2 / 8 = 0.25
    // of it.
    EXPECT_NEAR(levelAt(2.0f) / inside, 1.0, 0.02) << "full up to the minimum distance";
    EXPECT_NEAR(levelAt(8.0f) / inside, 0.25, 0.02) << "then the inverse of the distance";
}

// The effects volume governs the sounds placed in the world as it does the
// flat ones: those it starts and, for those that play on, from the moment it
// changes.
TEST_F(CSound3DTest, TheEffectsVolumeGovernsThe3DSounds)
{
    // The cry plays once, so its three seconds have to outlast the two measurements made on each
    // start. The fire is shorter and relies on its loop.
    load("<effect3D type=\"cry\" file=\"" + writeSine("cry.wav", 3.0) + "\" maxdist=\"50\"/>"
         "<ambient3D type=\"fire\" file=\"" + writeSine("fire.wav", 0.5) + "\" maxdist=\"50\"/>");
    const struct {
        float volume;
        double ratio; // to the level at full volume: -30 dB at 0, linear in dB
    } cases[] = {{0.8f, 0.5012}, {0.5f, 0.1778}, {0.0f, 0.0316}};
    for (const char* type : {"cry", "fire"}) {
        SCOPED_TRACE(type);
        sounds().setVolume(1.0f);
        play(type, *at({0.0f, 0.0f, 1.0f}));
        const double full = heard().left;
        ASSERT_GT(full, 1000.0);
        for (const auto& test : cases) {
            SCOPED_TRACE(test.volume);
            // In the first pass this changes the sound started at full volume. In later passes it
            // changes the one started at the previous case's volume and raised since, so a sound
            // must not keep the level it began with.
            sounds().setVolume(test.volume);
            EXPECT_NEAR(heard().left / full, test.ratio, 0.02) << "the sound that plays on";
            sounds().stopAll3DSounds();
            play(type, *at({0.0f, 0.0f, 1.0f}));
            EXPECT_NEAR(heard().left / full, test.ratio, 0.02) << "a sound started at this volume";
            sounds().setVolume(1.0f);
            EXPECT_NEAR(heard().left / full, 1.0, 0.02) << "raised again";
        }
        sounds().stopAll3DSounds();
    }
}

TEST_F(CSound3DTest, AnAmbientSoundFollowsItsObjectAndEndsWithIt)
{
    load("<ambient3D type=\"mill\" file=\"" + writeSine("mill.wav", 0.5) + "\" maxdist=\"5\"/>"
         "<effect3D type=\"arrow\" file=\"" + writeSine("arrow.wav", 3.0) + "\" maxdist=\"50\"/>");
    // Muting blocks a new effect but not a new ambient sound, so both are tried on the mill while
    // muted. The arrow that is needed later starts after the muting has been lifted.
    sounds().setMuteEffects(true);
    CSpatialElem& mill = *at({3.0f, 0.0f, 0.0f});
    CEffect3D* turning = play("mill", mill);
    ASSERT_NE(turning, nullptr) << "ambient sounds start muted and beyond their maximum distance";
    EXPECT_EQ(turning->getObject(), &mill);
    EXPECT_EQ(play("arrow", mill), nullptr) << "muted";
    sounds().setMuteEffects(false);
    CSpatialElem& archer = *at({3.0f, 0.0f, 0.0f});
    CEffect3D* arrow = play("arrow", archer);
    ASSERT_NE(arrow, nullptr);

    mill.set_position(TPoint(-3.0f, 0.0f, 0.0f));
    archer.set_position(TPoint(-3.0f, 0.0f, 0.0f));
    // Moving an object changes nothing in the buffers by itself. The update reads the mill's new
    // place and passes it on; the arrow keeps the -3 that its start at game +3 gave it.
    sounds().update(TPoint(), 0.0f);
    EXPECT_EQ(placement(*turning).vPosition.x, 3.0f) << "moved with the mill, x mirrored";
    EXPECT_EQ(placement(*arrow).vPosition.x, -3.0f) << "an effect stays where it started";
    // The arrow still sounds on the left and would hide the mill's move to the right.
    arrow->stop();
    const TLevels right = heard();
    EXPECT_GT(right.right, 3.0 * right.left);
    // One second is twice the length of the mill's file. A sound played once would have ended by
    // now and been dropped by the update.
    render(OUTPUT_RATE);
    sounds().update(TPoint(), 0.0f);
    ASSERT_EQ(sounds().get3DSounds().size(), 1u) << "the loop plays on";
    std::vector<std::string> files;
    sounds().getPlayingSoundFiles(files);
    EXPECT_EQ(files, std::vector<std::string>{folder + "mill.wav"});

    // A second sound of the same definition on another object shows that the notice ends sounds by
    // their object and not by their definition. The list is checked with no update in between, so
    // the removal must happen within the notice.
    CEffect3D* other = play("mill", *at({0.0f, 0.0f, 2.0f}));
    game->getObjectWatchRegistry()->notifyDestroyed(&mill);
    ASSERT_EQ(sounds().get3DSounds().size(), 1u) << "the mill's sound went with it";
    EXPECT_EQ(sounds().get3DSounds()[0].get(), other);
    other->stop();
    EXPECT_LT(heard().left, 1.0);
}

TEST_F(CSound3DTest, StoppingAll3DSoundsSilencesFlatPlaysOfTheirDefinitionsToo)
{
    // Two buffers let the placed and the flat play sound side by side; with one, the second play
    // would have to restart the first.
    load("<effect3D type=\"arrow\" file=\"" + writeSine("arrow.wav", 3.0) + "\" maxdist=\"50\" buffers=\"2\"/>");
    CSoundDefinition& arrow = *sounds().findSound("arrow", 0);
    play("arrow", *at({0.0f, 0.0f, 2.0f}));
    sounds().playDefinition(arrow);
    EXPECT_TRUE(arrow.bufferSet->isPlaying(0) && arrow.bufferSet->isPlaying(1));
    sounds().stopAll3DSounds();
    EXPECT_TRUE(sounds().get3DSounds().empty());
    EXPECT_LT(heard().left, 1.0);
}

TEST_F(CSound3DTest, TheListenerTakesThePlaceAndYawItIsGiven)
{
    load("<ambient3D type=\"fire\" file=\"" + writeSine("fire.wav", 1.0) + "\"/>");
    play("fire", *at({10.0f, 0.0f, 0.0f}));
    // The ratio picks the kind of check: 0 means clearly left, 1 balanced, anything else clearly
    // right. The expected front is (-sin yaw, 0, cos yaw), so a yaw of a quarter turn gives x =
    // -1. From x = 20 the fire at 10 lies at -10 against the listener's -20 on the device, hence
    // to the right.
    const struct {
        const char* name;
        TPoint position;
        float yaw;
        D3DVECTOR front; // as DirectSound gets it
        double rightOverLeft;
    } cases[] = {
        {"facing +z", {0.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 1.0f}, 0.0},
        {"facing the fire", {0.0f, 0.0f, 0.0f}, float(M_PI / 2), {-1.0f, 0.0f, 0.0f}, 1.0},
        {"facing away", {0.0f, 0.0f, 0.0f}, float(-M_PI / 2), {1.0f, 0.0f, 0.0f}, 1.0},
        {"beyond the fire", {20.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 1.0f}, 10.0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        sounds().update(test.position, test.yaw);
        EXPECT_EQ(sounds().getListenerPosition().x, test.position.x);
        DS3DLISTENER listener;
        sounds().getDevice()->getDevice()->getListener().GetAllParameters(&listener);
        EXPECT_NEAR(listener.vOrientFront.x, test.front.x, 1e-6);
        EXPECT_NEAR(listener.vOrientFront.z, test.front.z, 1e-6);
        EXPECT_EQ(listener.vPosition.x, -test.position.x);
        const TLevels levels = heard();
        if (test.rightOverLeft == 0.0)
            EXPECT_GT(levels.left, 3.0 * levels.right);
        else if (test.rightOverLeft == 1.0)
            EXPECT_NEAR(levels.right / levels.left, 1.0, 0.1);
        else
            EXPECT_GT(levels.right, 3.0 * levels.left);
    }
}

} // namespace
