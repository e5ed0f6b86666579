// Ambient and battle music and the level's voices: the five stream slots and
// the cross-fades between them over the sequencer's time.
#include "SoundManagerFixture.h"

namespace {

// Sets music to 0.8 and voices to 0.6, the full volumes that the fade values below are fractions
// of. The four music definitions share one file, so streams are told apart by pointer and name,
// not by their sound.
class CSoundStreamsTest : public CSoundManagerTest {
protected:
    void SetUp() override
    {
        CSoundManagerTest::SetUp();
        sounds().setVolumes(0.8f, 0.6f);
        const std::string music = writeSine("music.ogg", 10.0, 1, true);
        load("<ambient type=\"a\" file=\"" + music + "\"/><ambient type=\"b\" file=\"" + music +
             "\"/><ambient type=\"c\" file=\"" + music + "\"/><battle_ambient type=\"battle\" file=\"" + music +
             "\"/>");
    }
    // The type must be one of the four loaded in SetUp, as the result of the lookup is
    // dereferenced directly.
    void play(const char* type) { sounds().playDefinition(*sounds().findSound(type, 0)); }
    // An empty slot counts as not playing, so callers need no null check of their own.
    static bool plays(const std::shared_ptr<CSoundStream>& stream) { return stream && stream->isPlaying(); }
    // Voices of the level folder: each name and its length in seconds.
    void writeVoices(const std::vector<std::pair<std::string, double>>& files)
    {
        for (const auto& file : files)
            writeSine("level/voices/" + file.first, file.second, 1, true);
        // Loading comes after the writing, since the table is built from the files found in the
        // folder.
        sounds().loadVoices(folder + "level/");
    }
    // Gives a reference into the voice table, which must not be used after clearVoices(). An
    // unknown key throws from at().
    const std::shared_ptr<CSoundStream>& voice(const char* key) { return sounds().getVoices().at(key).stream; }
};

TEST_F(CSoundStreamsTest, TheFirstMusicPlaysAtOnceAndTheNextCrossFadesOverSixSeconds)
{
    play("a");
    const std::shared_ptr<CSoundStream> a = sounds().getAmbientStream();
    ASSERT_TRUE(plays(a));
    EXPECT_EQ(a->getVolume(), 0.8f);
    EXPECT_TRUE(a->getRepeat());
    EXPECT_EQ(sequencer().getActionCount(), 0u) << "nothing to fade from";
    EXPECT_EQ(sounds().getAmbientName(), "a");
    EXPECT_GT(playFor(0.5).left, 1000.0);

    play("b");
    const std::shared_ptr<CSoundStream> b = sounds().getAmbientStream();
    // Starting b moves a into the previous slot, where it goes on playing while it fades.
    EXPECT_EQ(sounds().getPreviousAmbientStream(), a);
    EXPECT_EQ(sounds().getAmbientName(), "b");
    // Times count from the start of the fade. Both volumes move in a straight line and add up to
    // 0.8: after 1.5 s of 6 s, b has a quarter of it, 0.2, and a still has 0.6.
    const struct {
        double until;
        float in;
        float out;
    } steps[] = {{1.5, 0.2f, 0.6f}, {3.0, 0.4f, 0.4f}, {4.5, 0.6f, 0.2f}};
    double played = 0.0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.until);
        // Plays just the part since the last step, as the clock runs on between steps.
        playFor(step.until - played);
        played = step.until;
        EXPECT_NEAR(b->getVolume(), step.in, 0.01);
        EXPECT_NEAR(a->getVolume(), step.out, 0.01);
        EXPECT_TRUE(plays(a) && plays(b));
    }
    // 4.5 s and 1.6 s make 6.1 s, just past the end of the fade.
    playFor(1.6);
    EXPECT_FALSE(plays(a)) << "faded out and stopped";
    EXPECT_EQ(a->getVolume(), 0.8f) << "its volume restored";
    EXPECT_NEAR(b->getVolume(), 0.8f, 0.01);
    EXPECT_TRUE(plays(b));
    EXPECT_EQ(sequencer().getActionCount(), 0u);
}

TEST_F(CSoundStreamsTest, MusicStartedDuringAFadeStopsTheOldestAtOnce)
{
    play("a");
    const std::shared_ptr<CSoundStream> a = sounds().getAmbientStream();
    play("b");
    const std::shared_ptr<CSoundStream> b = sounds().getAmbientStream();
    playFor(2.0);
    // There is one previous slot, and b needs it now, so a is cut although its fade has 4 s to go.
    play("c");
    EXPECT_FALSE(plays(a));
    EXPECT_EQ(sounds().getPreviousAmbientStream(), b);
    EXPECT_EQ(sequencer().getActionCount(), 2u) << "the older fade runs on";
    // Outlasts both fades: the older has 4 s left and the newer its full 6 s.
    playFor(6.5);
    EXPECT_FALSE(plays(b));
    EXPECT_TRUE(plays(sounds().getAmbientStream()));
}

// The state that ran a fade may be left before the fade's time is up.
TEST_F(CSoundStreamsTest, AFadeWhoseSequencerGoesFinishesAtOnce)
{
    play("a");
    const std::shared_ptr<CSoundStream> a = sounds().getAmbientStream();
    play("b");
    playFor(1.0);
    // Dropping the action must leave what a completed fade leaves: a stopped with its volume
    // restored, and b at 0.8 instead of the 0.13 it had reached after one of six seconds.
    sequencer().clear();
    EXPECT_FALSE(plays(a));
    EXPECT_EQ(a->getVolume(), 0.8f);
    EXPECT_EQ(sounds().getAmbientStream()->getVolume(), 0.8f);
    EXPECT_TRUE(plays(sounds().getAmbientStream()));
}

TEST_F(CSoundStreamsTest, BattleMusicAlwaysRisesFromSilenceAndFadesOut)
{
    play("battle");
    const std::shared_ptr<CSoundStream> battle = sounds().getBattleAmbientStream();
    ASSERT_TRUE(plays(battle));
    EXPECT_EQ(sounds().getBattleAmbientName(), "battle");
    // With no music before it, an ambient would start at 0.8; battle music has to be near zero
    // after its first frame.
    playFor(FRAME);
    EXPECT_LT(battle->getVolume(), 0.01f);
    // Taking off the frame already played brings the total to 3.0 s, half of the rise, hence 0.4.
    playFor(3.0 - FRAME);
    EXPECT_NEAR(battle->getVolume(), 0.4f, 0.01);
    playFor(3.5);
    EXPECT_NEAR(battle->getVolume(), 0.8f, 0.01);

    sounds().stopBattleAmbient();
    // The name goes at once, while the stream needs another six seconds to fall silent.
    EXPECT_EQ(sounds().getBattleAmbientName(), "");
    playFor(3.0);
    EXPECT_NEAR(battle->getVolume(), 0.4f, 0.01);
    playFor(3.5);
    EXPECT_FALSE(plays(battle));
}

TEST_F(CSoundStreamsTest, StoppingTheMusicCutsItOrFadesIt)
{
    sounds().stopAmbient(true);
    EXPECT_EQ(sequencer().getActionCount(), 0u) << "nothing plays: only the name goes";
    play("a");
    sounds().stopAmbient(true);
    EXPECT_EQ(sounds().getAmbientName(), "");
    playFor(3.0);
    // The fading stream stays in the current slot; halfway through six seconds it has half of 0.8.
    EXPECT_NEAR(sounds().getAmbientStream()->getVolume(), 0.4f, 0.01);
    playFor(3.5);
    EXPECT_FALSE(plays(sounds().getAmbientStream()));

    play("a");
    play("b");
    // Called in the middle of a cross-fade, so a cut has to stop both the current and the previous
    // stream.
    sounds().stopAmbient(false);
    EXPECT_FALSE(plays(sounds().getAmbientStream()));
    EXPECT_FALSE(plays(sounds().getPreviousAmbientStream()));
    settle();
    EXPECT_LT(playFor(0.2).left, 1.0);
}

TEST_F(CSoundStreamsTest, VolumesReachTheirStreams)
{
    play("a");
    play("battle");
    // Lets the six-second rise of the battle music finish, so that no running fade changes the
    // volumes set below.
    playFor(6.5);
    writeVoices({{"hello.ogg", 3.0}});
    sounds().playVoice("@HELLO", false);
    // Reaches ambient and battle music but leaves the voice at 0.6; setVoicesVolume() does the
    // reverse.
    sounds().setVolume(0.5f);
    EXPECT_EQ(sounds().getAmbientStream()->getVolume(), 0.5f);
    EXPECT_EQ(sounds().getBattleAmbientStream()->getVolume(), 0.5f);
    EXPECT_EQ(sounds().getVoiceStream()->getVolume(), 0.6f);
    sounds().setVoicesVolume(0.25f);
    EXPECT_EQ(sounds().getVoiceStream()->getVolume(), 0.25f);
    EXPECT_EQ(sounds().getAmbientStream()->getVolume(), 0.5f);
}

TEST_F(CSoundStreamsTest, VoicesAreKeyedByTheirTitleAndLastWholeSeconds)
{
    writeVoices({{"Intro_01.ogg", 2.9}, {"farewell.ogg", 1.2}, {"notes.txt", 0.0}});
    EXPECT_EQ(sounds().getVoices().size(), 2u);
    // The key is '@' and the file's title in capitals. Seconds are cut off, not rounded: 2.9 gives
    // 2. Names without a voice give -1, as does the title without its '@' and capitals.
    EXPECT_EQ(sounds().getVoiceDuration("@INTRO_01"), 2.0f);
    EXPECT_EQ(sounds().getVoiceDuration("@FAREWELL"), 1.0f);
    EXPECT_EQ(sounds().getVoiceDuration("@NOTES"), -1.0f);
    EXPECT_EQ(sounds().getVoiceDuration("Intro_01"), -1.0f);
    EXPECT_EQ(sounds().getVoices().at("@INTRO_01").file, folder + "level/voices/Intro_01.ogg");
    sounds().clearVoices();
    EXPECT_EQ(sounds().getVoiceDuration("@INTRO_01"), -1.0f);
}

TEST_F(CSoundStreamsTest, AVoiceCrossFadesFromTheLastOverASecond)
{
    writeVoices({{"one.ogg", 4.0}, {"two.ogg", 4.0}});
    EXPECT_TRUE(sounds().playVoice("@ONE", false));
    const std::shared_ptr<CSoundStream>& one = voice("@ONE");
    ASSERT_TRUE(plays(one));
    EXPECT_FALSE(one->getRepeat());
    playFor(0.5);
    const int64_t position = one->getPosition();
    // Asking for the voice that is already speaking succeeds but changes nothing: no restart and
    // no fade against itself.
    EXPECT_TRUE(sounds().playVoice("@ONE", true)) << "already speaking";
    EXPECT_EQ(one->getPosition(), position) << "not started again";
    EXPECT_EQ(sequencer().getActionCount(), 0u);

    EXPECT_TRUE(sounds().playVoice("@TWO", true));
    const std::shared_ptr<CSoundStream>& two = voice("@TWO");
    EXPECT_EQ(sounds().getPreviousVoiceStream(), one);
    playFor(0.5);
    // Half of the one-second fade has passed, so both voices are at half of 0.6.
    EXPECT_NEAR(two->getVolume(), 0.3f, 0.01);
    EXPECT_NEAR(one->getVolume(), 0.3f, 0.01);
    playFor(0.6);
    EXPECT_FALSE(plays(one));
    EXPECT_TRUE(plays(two));

    EXPECT_TRUE(sounds().playVoice("@ONE", false));
    EXPECT_FALSE(plays(two)) << "without a fade the last voice stops at once";
    EXPECT_EQ(sounds().getPreviousVoiceStream(), nullptr);
}

TEST_F(CSoundStreamsTest, AnUnknownVoiceSilencesTheOneSpeaking)
{
    writeVoices({{"one.ogg", 4.0}});
    const std::shared_ptr<CSoundStream>& one = voice("@ONE");
    // Without a fade the voice must be silent before any time passes; with one, 1.1 s outlasts the
    // one-second fade.
    const struct {
        bool fade;
        double silentAfter;
    } cases[] = {{false, 0.0}, {true, 1.1}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.fade);
        sounds().playVoice("@ONE", false);
        EXPECT_FALSE(sounds().playVoice("@NOBODY", test.fade));
        // The call fails, yet it still empties the voice slot, even while the old voice is fading
        // out.
        EXPECT_EQ(sounds().getVoiceStream(), nullptr);
        EXPECT_EQ(plays(one), test.fade) << "fading out";
        playFor(test.silentAfter);
        EXPECT_FALSE(plays(one));
    }
}

TEST_F(CSoundStreamsTest, StoppingVoicesCutsOrFadesAndMutingSilencesThem)
{
    writeVoices({{"one.ogg", 4.0}});
    const std::shared_ptr<CSoundStream>& one = voice("@ONE");
    sounds().playVoice("@ONE", false);
    sounds().stopVoices(false);
    EXPECT_FALSE(plays(one));
    EXPECT_EQ(sounds().getVoiceStream(), one) << "the slot keeps its voice";

    sounds().playVoice("@ONE", false);
    sounds().setMuteEffects(true);
    EXPECT_TRUE(plays(one)) << "fading";
    // Muting refuses new requests at once, even for the voice that is still fading out.
    EXPECT_FALSE(sounds().playVoice("@ONE", false));
    playFor(1.1);
    EXPECT_FALSE(plays(one));
    EXPECT_FALSE(sounds().playVoice("@ONE", false));
    sounds().setMuteEffects(false);
    EXPECT_FALSE(plays(one)) << "unmuting restarts nothing";

    sounds().playVoice("@ONE", false);
    sounds().clearVoices();
    // Asks the slot and not `one`, which refers into the table just cleared. The slot shares
    // ownership, so the stream lives on.
    EXPECT_TRUE(plays(sounds().getVoiceStream())) << "a voice in its slot outlives the level's table";
    EXPECT_FALSE(sounds().playVoice("@ONE", false)) << "no voices: nothing plays";
}

} // namespace

namespace {

// The game's own sounds: the title screens' music is a loop heard from its
// first moment, and still after it has gone round once.
TEST_F(CSoundManagerTest, TheTitleMusicIsHeardAndLoops)
{
    // The path is relative, so the test has to run from the folder that holds the game's data.
    sounds().loadSounds("data/sounds/sounds.xml");
    CSoundDefinition* title = sounds().findSound("ui_titles", -1);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->kind, "ambient");
    sounds().playDefinition(*title);
    // The stretches add up: the second check comes after 46 s of music.
    for (double seconds : {1.0, 45.0}) {
        SCOPED_TRACE(seconds);
        const TLevels levels = playFor(seconds);
        EXPECT_GT(levels.left, 300.0);
        EXPECT_GT(levels.right, 300.0);
    }
}

} // namespace
