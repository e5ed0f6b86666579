// The sound functions of the scripts through the real scripter, the 3D sounds
// scripts keep (CEffect3D), and the music section of a saved game read back.
#include <algorithm>
#include <functional>
#include <sstream>
#include <unistd.h>

#include "common/TestSounds.h"
#include "common/WarningRecorder.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameStateStack.h"
#include "harness/SequencerTestState.h"
#include "harness/SharedAppTest.h"
#include "media/DirectSound.h"
#include "media/OggBytes.h"
#include "media/SoundBufferSet.h"
#include "media/SoundLevels.h"
#include "media/SoundManager.h"
#include "media/SoundStream.h"
#include "platform/SoundDevice.h"

// The real game, headless, its sound manager over the loopback device (sounds
// advance only when mixed, so nothing ends behind the test's back) and a state
// with a sequencer on top for the fades.
class SoundBindings : public SharedAppTest {
protected:
    static void SetUpTestSuite()
    {
        SharedAppTest::SetUpTestSuite();
        if (HasFatalFailure())
            return;
        sounds().initialize(platform::SoundDevice::openLoopback(44100));
        CGame::instance()->getStateStack().push(new CSequencerTestState("sound bindings"));
    }
    static void TearDownTestSuite()
    {
        sounds().initialize(nullptr);
        SharedAppTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        const std::string bell = writeTestWave(folder.path + "bell.wav", 2.0);
        const std::string music = writeTestWave(folder.path + "music.wav", 2.0);
        writeVoice("voices/Hello.ogg", 2.5);
        definitions = folder.write("sounds.xml", "<sounds>" + soundElement("effect", "bell", bell) +
                                                     soundElement("ambient3D", "mill", bell) +
                                                     soundElement("ambient", "valley", music) +
                                                     soundElement("battle_ambient", "battle", music) +
                                                     soundElement("ambient", "it's &lt;&quot;&amp;&gt;", music) +
                                                     "</sounds>");
        sounds().loadVoices(folder.path);
        sounds().setMuteEffects(false);
        warnings.clear();
    }
    void TearDown() override
    {
        run("mill = nil place = nil collectgarbage()");
        sounds().resetSounds();
        sounds().clearVoices();
        sounds().clearDefinitions();
        sequencer().clear();
    }

    static CSoundManager& sounds() { return *CGame::instance()->getSoundManager(); }
    static CScripter& scripter() { return *CGame::instance()->getScripter(); }
    static CSequencer& sequencer() { return *CGame::instance()->getSequencer(); }
    void run(const std::string& code) { ASSERT_TRUE(scripter().runString(code, "test")) << code; }
    std::string eval(const std::string& expression) { return scripter().evaluate("return " + expression, "test"); }
    void writeVoice(const std::string& name, double seconds)
    {
        const std::vector<uint8_t> ogg =
            ogg_bytes::encodeWaveSamples(wave_bytes::sine(uint32_t(seconds * 22050), 22050, 440.0f, 1), 1, 22050);
        folder.write(name, std::string(ogg.begin(), ogg.end()));
    }
    static bool plays(const std::shared_ptr<CSoundStream>& stream) { return stream && stream->isPlaying(); }
    bool bellPlays() { return sounds().findSound("bell", 0)->bufferSet->isPlaying(0); }
    // Whether the output holds more than the mixer's dither in the second of
    // the next two tenths of a second (a stopped sound fades out in the first).
    bool somethingSounds()
    {
        platform::SoundDevice& output = *sounds().getDevice()->getDevice();
        renderLevels(output, 4410);
        const TSoundLevels levels = renderLevels(output, 4410);
        return std::max(levels.left, levels.right) > 1.0;
    }

    DataScratchFolder folder{"sound_bindings_test_" + std::to_string(::getpid())};
    std::string definitions;
    CWarningRecorder warnings;
};

namespace {

const char kSoundBindingsGone[] = "object no longer exists";

struct TStep {
    const char* code;
    const char* result;             // of the code as an expression; null: run as a statement
    std::function<bool()> check;    // what the manager shows afterwards
    const char* warning;            // empty: none
};

TEST_F(SoundBindings, EverySoundFunctionReachesTheManager)
{
    run("place = CSpatialElem()");
    const std::vector<TStep> steps = {
        {"load_sounds(FILE)", "0", [&] { return sounds().getDefinitions().size() == 5; }, ""},
        {"play_sound('bell', 0)", nullptr, [&] { return bellPlays(); }, ""},
        {"stop_sound('bell', 0)", nullptr, [&] { return !bellPlays(); }, ""},
        {"play_sound('bell', 7)", nullptr, [&] { return !bellPlays(); }, ""},
        {"stop_sound('nothing', 0)", nullptr, [] { return true; }, ""},
        {"play_3d_sound('mill', 0, place) ~= nil", "true", [&] { return sounds().get3DSounds().size() == 1; }, ""},
        {"tostring(play_3d_sound('nothing', 0, place))", "nil", [&] { return sounds().get3DSounds().size() == 1; },
         "Warn sound 'nothing' not exist"},
        {"play_sound('valley', 0)", nullptr,
         [&] { return sounds().getAmbientName() == "valley" && plays(sounds().getAmbientStream()); }, ""},
        {"stop_ambient(false)", nullptr,
         [&] { return sounds().getAmbientName().empty() && !plays(sounds().getAmbientStream()); }, ""},
        {"play_sound('battle', 0)", nullptr, [&] { return plays(sounds().getBattleAmbientStream()); }, ""},
        {"stop_battle_ambient()", nullptr,
         [&] { return sounds().getBattleAmbientName().empty() && sequencer().getActionCount() == 2; }, ""},
        {"reset_sounds()", nullptr,
         [&] { return sounds().get3DSounds().empty() && !plays(sounds().getBattleAmbientStream()); }, ""},
        {"get_duration_voice('@HELLO')", "2", [] { return true; }, ""},
        {"get_duration_voice('@NONE')", "-1", [] { return true; }, ""},
        {"play_voice('@HELLO', false)", nullptr, [&] { return plays(sounds().getVoiceStream()); }, ""},
        {"stop_voices(false)", nullptr, [&] { return !plays(sounds().getVoiceStream()); }, ""},
        {"set_mute_effects(true)", nullptr, [&] { return sounds().getMuteEffects(); }, ""},
        {"play_voice('@HELLO', true) play_sound('bell', 0)", nullptr,
         [&] { return !plays(sounds().getVoiceStream()) && !bellPlays(); }, ""},
        {"set_mute_effects(false)", nullptr, [&] { return !sounds().getMuteEffects(); }, ""},
    };
    for (const TStep& step : steps) {
        std::string code = step.code;
        const size_t file = code.find("FILE");
        if (file != std::string::npos)
            code.replace(file, 4, "'" + definitions + "'");
        warnings.clear();
        if (step.result)
            EXPECT_EQ(eval(code), step.result) << code;
        else
            run(code);
        EXPECT_TRUE(step.check()) << code;
        if (*step.warning)
            EXPECT_EQ(warnings.all(), std::vector<std::string>{step.warning}) << code;
        else
            EXPECT_TRUE(warnings.all().empty()) << code << ": " << warnings.all()[0];
    }
}

// A script keeps its 3D sound after the manager dropped it: using it then is
// the binding frame's error, never a read of freed memory.
TEST_F(SoundBindings, AScriptsSoundReadsGoneOnceTheManagerDroppedIt)
{
    sounds().loadSounds(definitions);
    const std::vector<std::pair<const char*, const char*>> endings = {
        {"mill:stop()", "stopped by the script"},
        {"place = nil collectgarbage()", "its object collected"},
        {"reset_sounds()", "reset"},
        {"load_sounds(FILE)", "its definitions replaced"},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.second);
        run("place = CSpatialElem() mill = play_3d_sound('mill', 0, place)");
        ASSERT_EQ(sounds().get3DSounds().size(), 1u);
        std::string code = ending.first;
        const size_t file = code.find("FILE");
        if (file != std::string::npos)
            code.replace(file, 4, "'" + definitions + "'");
        run(code);
        sounds().update(TPoint(), 0.0f);
        EXPECT_TRUE(sounds().get3DSounds().empty());
        warnings.clear();
        EXPECT_FALSE(scripter().runString("mill:stop()", "test"));
        ASSERT_EQ(warnings.all().size(), 1u);
        EXPECT_NE(warnings.all()[0].find(kSoundBindingsGone), std::string::npos) << warnings.all()[0];
        run("mill = nil collectgarbage()");
    }
}

// A timed sound plays when its delay is over, not before; one whose name is
// unknown, or whose definitions were dropped before it started, plays
// nothing and reads nothing freed: the output stays silent, even when other
// sounds were read in the place of the dropped ones.
TEST_F(SoundBindings, ATimedSoundPlaysWhenItStarts)
{
    sounds().loadSounds(definitions);
    run("new_timed_sound('bell'):attach(1, 0.5)");
    sequencer().update(0.25f);
    EXPECT_FALSE(bellPlays()) << "before its delay";
    EXPECT_FALSE(somethingSounds()) << "before its delay";
    sequencer().update(0.5f);
    EXPECT_TRUE(bellPlays());
    EXPECT_TRUE(somethingSounds());
    run("stop_sound('bell', 0)");
    ASSERT_FALSE(somethingSounds());
    // As many as the definitions dropped, so that what a dropped one held is
    // likely a live sound again: reaching it would be heard.
    const std::string gong = writeTestWave(folder.path + "gong.wav");
    std::string others = "<sounds>";
    for (int variant = 0; variant < 5; ++variant)
        others += soundElement("effect", "gong" + std::to_string(variant), gong);
    others = folder.write("others.xml", others + "</sounds>");
    const std::vector<std::pair<const char*, std::function<void()>>> silent = {
        {"unknown name", [&] { run("kept = new_timed_sound('nothing')"); }},
        {"definitions dropped",
         [&] {
             run("kept = new_timed_sound('bell')");
             sounds().clearDefinitions();
         }},
        {"definitions replaced by others without it",
         [&] {
             sounds().loadSounds(definitions);
             run("kept = new_timed_sound('bell')");
             sounds().loadSounds(others);
         }},
    };
    for (const auto& c : silent) {
        SCOPED_TRACE(c.first);
        c.second();
        run("kept:attach(1) kept = nil");
        sequencer().update(0.1f);
        EXPECT_FALSE(somethingSounds());
        EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];
    }
}

// Names are the data's text: quotes, '<' and '&' survive the saved game.
TEST_F(SoundBindings, TheMusicOfASavedGameStartsAgainWhenItIsRead)
{
    sounds().loadSounds(definitions);
    CGame& game = *CGame::instance();
    run("play_sound(\"it's <\\\"&>\", 0) play_sound('battle', 0)");
    ASSERT_EQ(sounds().getAmbientName(), "it's <\"&>");
    std::ostringstream document;
    ASSERT_TRUE(game.writeGameStatus(document, false));
    sounds().resetSounds();
    ASSERT_EQ(sounds().getAmbientName(), "");

    std::istringstream reading(document.str());
    ASSERT_TRUE(game.loadGameStatus(reading)) << document.str();
    EXPECT_EQ(sounds().getAmbientName(), "it's <\"&>");
    EXPECT_EQ(sounds().getBattleAmbientName(), "battle");
    EXPECT_TRUE(plays(sounds().getAmbientStream()));
    EXPECT_FALSE(warnings.any("sound")) << "the section ran without a fault";
}

} // namespace
