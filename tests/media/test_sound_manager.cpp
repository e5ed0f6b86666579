// The sound manager's definitions, effects, tracks, volumes, muting, reset
// and saved section, heard through the loopback device.
#include <sstream>

#include "SoundManagerFixture.h"
#include "engine/math/Random.h"
#include "media/SoundBufferSet.h"

namespace {

using namespace wave_bytes;

// Returns the manager's own list, not a copy. The pointer must not be kept across a load, which
// replaces the definitions.
const std::vector<std::unique_ptr<CSoundDefinition>>* variantsOf(CSoundManager& sounds, const std::string& type)
{
    const auto found = sounds.getDefinitions().find(type);
    return found == sounds.getDefinitions().end() ? nullptr : &found->second;
}

TEST_F(CSoundManagerTest, ReadsEveryKindAtAnyDepthWithItsAttributes)
{
    const std::string wave = writeSine("blade.wav", 0.5);
    const std::string music = writeSine("valley.ogg", 0.5, 2, true);
    CWarningRecorder warnings;
    // The first three elements, notes, group and deeper, carry neither type nor file and pass
    // without a warning, and the effect nested inside them is still found. An unknown kind that
    // does carry both is warned of, as the test of bad definitions shows.
    load("<notes text=\"ignored\"/>\n<group><deeper>\n"
         "<effect type=\"blade\" file=\"" + wave + "\" buffers=\"3\" mindist=\"2\" maxdist=\"40\" volume=\"9\"/>\n"
         "</deeper></group>\n"
         "<track type=\"drums\" file=\"" + wave + "\"/>\n"
         "<ambient type=\"valley\" file=\"" + music + "\" mindist=\"5\"/>\n"
         "<battle_ambient type=\"battle\" file=\"" + music + "\"/>\n"
         "<effect3D type=\"arrow\" file=\"" + wave + "\" mindist=\"0.2\" maxdist=\"30\"/>\n"
         "<ambient3D type=\"mill\" file=\"" + wave + "\" buffers=\"2\" maxdist=\"60\"/>\n"
         "<voice type=\"hello\" file=\"" + music + "\"/>\n");
    EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];

    // What each definition should have become. A distance of -1 stands for one that was not set.
    struct TExpected {
        const char* type;
        const char* kind;
        std::string file;
        uint32_t buffers; // 0: streamed, none
        float mindist;
        float maxdist;
    };
    // The valley asks for a mindist of 5 and still ends up with -1, so distances are not taken
    // over for ambient music. Leaving out the buffers attribute gives one buffer.
    const TExpected expected[] = {
        {"blade", "effect", wave, 3, 2.0f, 40.0f},      {"drums", "track", wave, 1, -1.0f, -1.0f},
        {"valley", "ambient", music, 0, -1.0f, -1.0f},  {"battle", "battle_ambient", music, 0, -1.0f, -1.0f},
        {"arrow", "effect3D", wave, 1, 0.2f, 30.0f},    {"mill", "ambient3D", wave, 2, -1.0f, 60.0f},
        {"hello", "voice", music, 0, -1.0f, -1.0f},
    };
    EXPECT_EQ(sounds().getDefinitions().size(), std::size(expected));
    uint32_t bufferCount = 0;
    for (const TExpected& entry : expected) {
        SCOPED_TRACE(entry.type);
        const auto* variants = variantsOf(sounds(), entry.type);
        ASSERT_NE(variants, nullptr);
        ASSERT_EQ(variants->size(), 1u);
        const CSoundDefinition& definition = *variants->front();
        EXPECT_EQ(definition.kind, entry.kind);
        EXPECT_EQ(definition.file, entry.file);
        EXPECT_EQ(definition.mindist, entry.mindist);
        EXPECT_EQ(definition.maxdist, entry.maxdist);
        // Streamed kinds have no buffer set at all, so the null pointer has to be tested before
        // the count is read.
        EXPECT_EQ(definition.bufferSet ? definition.bufferSet->getCount() : 0u, entry.buffers);
        bufferCount += entry.buffers;
    }
    // Half a second of 16-bit mono at 22050 Hz in every buffer.
    EXPECT_EQ(sounds().getSoundMemory(), int(bufferCount * FILE_RATE));

    load("<effect type=\"blade\" file=\"" + wave + "\"/>");
    EXPECT_EQ(sounds().getDefinitions().size(), 1u) << "a load replaces every definition";
    EXPECT_EQ(sounds().getSoundMemory(), int(FILE_RATE)) << "and counts its bytes afresh";
}

TEST_F(CSoundManagerTest, ElementsOfOneTypeAreItsVariantsInFileOrder)
{
    const std::string first = writeSine("first.wav", 0.1);
    const std::string second = writeSine("second.wav", 0.1);
    load("<effect type=\"clash\" file=\"" + first + "\"/><effect type=\"clash\" file=\"" + second + "\"/>");
    // Variants count from 0. Both an index past the last one and a negative one other than -1 give
    // null; -1 asks for a random variant.
    const struct {
        int variant;
        const char* file; // null: none
    } cases[] = {{0, "first.wav"}, {1, "second.wav"}, {2, nullptr}, {-2, nullptr}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.variant);
        CSoundDefinition* found = sounds().findSound("clash", test.variant);
        if (!test.file) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->file, folder + test.file);
        // The name is the type from the XML and not the file, so the variants share it.
        EXPECT_EQ(found->name, "clash");
    }
    EXPECT_EQ(sounds().findSound("unknown", 0), nullptr);
    // A random variant of an unknown type is null as well, since there is nothing to draw from.
    EXPECT_EQ(sounds().findSound("unknown", -1), nullptr);
    // Random variants leave the game's own sequence where it was, so sounds
    // cannot change how a battle or a replay goes.
    seedRandom(7);
    const int gameDraw = randomNumber();
    // Puts the game's sequence back to its start. After the 64 draws its next number must still be
    // gameDraw, which fails if findSound takes even one number from it.
    seedRandom(7);
    bool seen[2] = {false, false};
    // If both variants are equally likely, the chance that 64 draws miss one of them is 2 to the
    // power of -63, so the check does not fail by bad luck.
    for (int draw = 0; draw < 64; ++draw) {
        CSoundDefinition* found = sounds().findSound("clash", -1);
        ASSERT_NE(found, nullptr);
        seen[found->file == second] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "a random variant is either";
    EXPECT_EQ(randomNumber(), gameDraw);
}

// A faulty element with the exact warnings it must cause, in the order in which they are logged.
struct TBadDefinition {
    const char* name;
    std::string element;
    std::vector<std::string> warnings;
};

TEST_F(CSoundManagerTest, ABadDefinitionIsSkippedWithAWarningAndTheOthersLoad)
{
    const std::string good = "<effect type=\"good\" file=\"" + writeSine("good.wav", 0.1) + "\"/>\n";
    const std::string wave = writeSine("fine.wav", 0.1);
    const std::string stereo = writeSine("stereo.wav", 0.1, 2);
    // The RIFF header announces 200 bytes, but just the four of the WAVE mark follow it.
    const std::string damaged = write("damaged.wav", Bytes({'R', 'I', 'F', 'F', 200, 0, 0, 0, 'W', 'A', 'V', 'E'}));
    const std::string missing = folder + "missing.wav";
    const Bytes ogg = ogg_bytes::encode(std::vector<int16_t>(22050, 0), 1, int(FILE_RATE));
    // Keeps the first 60 bytes of a proper file. It exists and so passes the check for a missing
    // file, but the decoder cannot use it.
    const std::string cut = write("cut.ogg", Bytes(ogg.begin(), ogg.begin() + 60));
    // Each element has one fault; those that test an attribute name a good wave, so the file
    // cannot be the reason. A damaged or stereo wave brings two warnings, first from the code that
    // reads or checks the file and then from the manager, which names the kind and the path. A
    // missing wave brings the manager's alone. The number of buffers may be from 1 to 64, and the
    // path outside the game folder is refused before it is looked for.
    const std::vector<TBadDefinition> cases = {
        {"unknown kind", "<effect2D type=\"bad\" file=\"" + wave + "\"/>",
         {"CSoundManager: unknown sound kind 'effect2D' (" + folder + "sounds.xml, line 2), skipped"}},
        {"no file", "<effect type=\"bad\"/>",
         {"CSoundManager: the effect 'bad' names no file (" + folder + "sounds.xml, line 2), skipped"}},
        {"missing wave", "<effect type=\"bad\" file=\"" + missing + "\"/>",
         {"Could not create 'effect' sound buffer '" + missing + "'"}},
        {"missing music", "<ambient type=\"bad\" file=\"" + folder + "missing.ogg\"/>",
         {"CSoundManager: the ambient file '" + folder + "missing.ogg' of 'bad' does not exist, skipped"}},
        {"damaged music", "<battle_ambient type=\"bad\" file=\"" + cut + "\"/>",
         {"CSoundDecoder: '" + cut + "' is a damaged Ogg Vorbis file"}},
        {"damaged wave", "<effect3D type=\"bad\" file=\"" + damaged + "\"/>",
         {"CRiffWaveFile: chunk 'RIFF' of '" + damaged + "' runs past the end of the file",
          "Could not create 'effect3D' sound buffer '" + damaged + "'"}},
        {"stereo 3D", "<ambient3D type=\"bad\" file=\"" + stereo + "\"/>",
         {"Wave file '" + stereo + "' must be mono for 3D control.",
          "Could not create 'ambient3D' sound buffer '" + stereo + "'"}},
        {"NaN distance", "<effect type=\"bad\" file=\"" + wave + "\" mindist=\"nan\"/>",
         {"CSoundManager: the effect 'bad' has mindist 'nan', not a distance, skipped"}},
        {"negative distance", "<effect3D type=\"bad\" file=\"" + wave + "\" maxdist=\"-5\"/>",
         {"CSoundManager: the effect3D 'bad' has maxdist '-5', not a distance, skipped"}},
        {"no buffers", "<track type=\"bad\" file=\"" + wave + "\" buffers=\"0\"/>",
         {"CSoundManager: the track 'bad' asks for 0 buffers, not 1 to 64, skipped"}},
        {"countless buffers", "<track type=\"bad\" file=\"" + wave + "\" buffers=\"-1\"/>",
         {"CSoundManager: the track 'bad' asks for -1 buffers, not 1 to 64, skipped"}},
        {"outside the game", "<effect type=\"bad\" file=\"../../outside.wav\"/>",
         {"CSoundManager: refusing '../../outside.wav': outside the game folder"}},
    };
    for (const TBadDefinition& test : cases) {
        SCOPED_TRACE(test.name);
        CWarningRecorder warnings;
        // The good element comes after the bad one, so loading has to go on past the fault to
        // reach it.
        load(test.element + "\n" + good);
        EXPECT_EQ(warnings.all(), test.warnings);
        // A skipped definition leaves no entry behind, not even an empty list of variants.
        EXPECT_EQ(variantsOf(sounds(), "bad"), nullptr);
        ASSERT_NE(variantsOf(sounds(), "good"), nullptr);
        sounds().playDefinition(*sounds().findSound("good", 0));
        EXPECT_GT(render().left, 1000.0) << "the game plays on";
    }
}

// Without an output the game goes on silent: buffered sounds cannot be made,
// streams do not open, and every operation is harmless.
TEST_F(CSoundManagerTest, WithoutAnOutputNothingPlaysAndNothingBreaks)
{
    const std::string wave = writeSine("bell.wav", 0.1);
    const std::string music = writeSine("music.ogg", 0.5, 1, true);
    writeSine("level/voices/hello.ogg", 0.5, 1, true);
    CWarningRecorder warnings;
    // Initializing with null takes away the output that the fixture's manager had.
    sounds().initialize(nullptr);
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"Error initializing DirectSound. "});
    warnings.clear();
    load("<effect type=\"bell\" file=\"" + wave + "\"/><ambient type=\"valley\" file=\"" + music + "\"/>");
    // The ambient sound raises no warning, because a streamed definition is made without opening a
    // stream. The bell needs its buffers at load time and fails there.
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"Could not create 'effect' sound buffer '" + wave + "'"});
    ASSERT_NE(sounds().findSound("valley", 0), nullptr);
    sounds().playDefinition(*sounds().findSound("valley", 0));
    EXPECT_EQ(sounds().getAmbientStream(), nullptr);
    // The name of the music is kept although no stream is open, so the game still knows what
    // should be playing.
    EXPECT_EQ(sounds().getAmbientName(), "valley");
    sounds().loadVoices(folder + "level/");
    EXPECT_EQ(sounds().getVoiceDuration("@HELLO"), 0.0f) << "listed, not opened";
    // Starting a voice reports success without an output, so a caller that goes by the result
    // carries on as usual.
    EXPECT_TRUE(sounds().playVoice("@HELLO", true));
    sounds().stopVoices(true);
    sounds().stopAmbient(true);
    sounds().update(TPoint(1, 2, 3), 1.0f);
    sounds().updateStreams();
    sounds().resetSounds();
    EXPECT_EQ(sounds().getSoundMemory(), 0);
}

// Each buffer holds one of the device's sources. The first sound that finds
// none left is named, once; the sounds before it play, and a later load that
// fits finds its sources again.
TEST_F(CSoundManagerTest, RunningOutOfSourcesNamesTheFirstSoundLeftWithoutOnce)
{
    const std::string wave = writeSine("bell.wav", 0.5);
    std::string elements;
    // Asks for 40 * 64 = 2560 buffers in all, meant to be more than the device has sources for.
    for (int n = 0; n < 40; ++n)
        elements += "<effect type=\"bell" + std::to_string(n) + "\" file=\"" + wave + "\" buffers=\"64\"/>";
    CWarningRecorder warnings;
    load(elements);
    int firstLeftOut = 0;
    // Counts the sounds that were made, in file order. The result is also the number of the first
    // one that is missing, whose name the warning must give.
    while (firstLeftOut < 40 && sounds().findSound("bell" + std::to_string(firstLeftOut), 0))
        ++firstLeftOut;
    // The two assertions make sure that the limit was met somewhere inside the list. With no sound
    // made, or with all of them made, the checks below would say nothing.
    ASSERT_GT(firstLeftOut, 0);
    ASSERT_LT(firstLeftOut, 40) << "more sources than the test can use up";
    // One warning, although every sound from the first failure to the end of the list may be
    // without a source.
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_TRUE(warnings.any("CSoundManager: no sound source is left for the effect 'bell" + std::to_string(firstLeftOut) +
                             "'"))
        << warnings.all()[0];
    CSoundDefinition& loaded = *sounds().findSound("bell0", 0);
    sounds().playDefinition(loaded);
    EXPECT_TRUE(loaded.bufferSet->isPlaying(0));
    EXPECT_GT(render().left, 1000.0);

    warnings.clear();
    // The 64 buffers fit only if the load gives back the sources held by the earlier definitions.
    load("<effect type=\"bell\" file=\"" + wave + "\" buffers=\"64\"/>");
    EXPECT_TRUE(warnings.all().empty());
    ASSERT_NE(sounds().findSound("bell", 0), nullptr);
}

TEST_F(CSoundManagerTest, VolumesMapToHundredthsOfADecibel)
{
    // The mapping is (volume - 1) * 3000, held between -10000 and 0: 0.75 gives -750 and 0.3333
    // gives -2000.1, rounded to -2000. At 1.5 it would be +1500 and is held at 0; at -9 it would
    // be -30000 and is held at -10000, the lowest that DirectSound takes. NaN ends up there too.
    const struct {
        float linear;
        int32_t directSound;
    } cases[] = {{1.0f, 0}, {0.5f, -1500}, {0.0f, -3000}, {0.75f, -750}, {0.3333f, -2000}, {1.5f, 0},
                 {std::nanf(""), -10000}, {-9.0f, -10000}};
    for (const auto& test : cases)
        EXPECT_EQ(soundVolumeToDirectSound(test.linear), test.directSound) << test.linear;
}

TEST_F(CSoundManagerTest, EffectsPlayAtTheEffectsVolumeCappedAtFull)
{
    load("<effect type=\"bell\" file=\"" + writeSine("bell.wav", 3.0) + "\" buffers=\"4\"/>");
    CSoundDefinition& bell = *sounds().findSound("bell", 0);
    // Measures the bell at the volume that the fixture starts with and stops it again, so that the
    // cases are heard alone.
    const double full = [&] {
        sounds().playDefinition(bell);
        settle();
        const TLevels levels = render();
        sounds().stopSound(bell);
        return levels.left;
    }();
    EXPECT_GT(full, 1000.0);
    // The ratios are the amplitudes of the mapped volumes: 0.5 is -15 dB, or 0.1778. A volume of 0
    // is -30 dB, or 0.0316, so it is quiet but not silent. Above 1 the level stays at full.
    const struct {
        float volume;
        double ratio;
    } cases[] = {{0.5f, 0.1778}, {0.0f, 0.0316}, {1.5f, 1.0}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.volume);
        sounds().setVolume(test.volume);
        sounds().playDefinition(bell);
        settle();
        EXPECT_NEAR(render().left / full, test.ratio, 0.01);
        sounds().stopSound(bell);
        settle();
        EXPECT_LT(render().left, 1.0) << "stopSound stops every copy";
    }
}

TEST_F(CSoundManagerTest, VolumesRefuseWhatNoVolumeIsAndKeepTheirValue)
{
    const struct {
        float value;
        const char* warning;
    } cases[] = {{std::nanf(""), "CSoundManager: refusing an effects volume of nan"},
                 {-0.5f, "CSoundManager: refusing an effects volume of -0.5"}};
    // The effects volume comes first and the voices volume second. They differ so that a mix-up of
    // the two would show.
    sounds().setVolumes(0.25f, 0.75f);
    // NaN and negative values are refused and the old value stays. A value above 1 is no such
    // case: the test of the capped volume sets 1.5 and gets full level.
    for (const auto& test : cases) {
        CWarningRecorder warnings;
        sounds().setVolume(test.value);
        EXPECT_EQ(warnings.all(), std::vector<std::string>{test.warning});
        EXPECT_EQ(sounds().getVolume(), 0.25f);
    }
    CWarningRecorder warnings;
    sounds().setVoicesVolume(-1.0f);
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"CSoundManager: refusing a voices volume of -1"});
    EXPECT_EQ(sounds().getVoicesVolume(), 0.75f);
}

TEST_F(CSoundManagerTest, TracksLoopAndOutliveAResetWhileEffectsEnd)
{
    load("<track type=\"drums\" file=\"" + writeSine("drums.wav", 0.2) + "\"/>"
         "<effect type=\"clap\" file=\"" + writeSine("clap.wav", 0.2) + "\"/>");
    sounds().playDefinition(*sounds().findSound("clap", 0));
    // Half a second is more than twice the length of either file, so a sound played once has ended
    // by then, and one that still sounds must have looped.
    render(OUTPUT_RATE / 2);
    EXPECT_LT(render().left, 1.0) << "an effect plays once";

    CSoundDefinition& drums = *sounds().findSound("drums", 0);
    sounds().playDefinition(drums);
    render(OUTPUT_RATE / 2);
    EXPECT_GT(render().left, 1000.0) << "a track goes round";
    sounds().resetSounds();
    EXPECT_GT(render().left, 1000.0) << "a reset leaves tracks playing";
    // As the reset spares tracks, the drums have to be stopped by name.
    sounds().stopSound(drums);
    settle();
    EXPECT_LT(render().left, 1.0);
}

TEST_F(CSoundManagerTest, MutedOnlyMusicPlays)
{
    load("<effect type=\"bell\" file=\"" + writeSine("bell.wav") + "\"/>"
         "<track type=\"drums\" file=\"" + writeSine("drums.wav") + "\"/>"
         "<ambient type=\"valley\" file=\"" + writeSine("valley.ogg", 2.0, 1, true) + "\"/>");
    sounds().setMuteEffects(true);
    EXPECT_TRUE(sounds().getMuteEffects());
    // The effect and the track are both kept from starting, while the ambient music below starts
    // in spite of the muting.
    sounds().playDefinition(*sounds().findSound("bell", 0));
    sounds().playDefinition(*sounds().findSound("drums", 0));
    EXPECT_LT(render().left, 1.0);
    sounds().playDefinition(*sounds().findSound("valley", 0));
    EXPECT_GT(playFor(0.3).left, 1000.0);
    sounds().stopSound(*sounds().findSound("valley", 0));
    EXPECT_GT(playFor(0.3).left, 1000.0) << "stopSound leaves music alone";
    sounds().setMuteEffects(false);
    // Ends the valley music, which stopSound has left alone. Otherwise it could pass for the bell
    // in the last check.
    sounds().resetSounds();
    settle();
    sounds().playDefinition(*sounds().findSound("bell", 0));
    EXPECT_GT(render().left, 1000.0);
}

TEST_F(CSoundManagerTest, TheSavedSectionRestartsTheMusic)
{
    const std::string music = writeSine("forest.ogg", 0.5, 1, true);
    load("<ambient type=\"forest\" file=\"" + music + "\"/><battle_ambient type=\"clash\" file=\"" + music + "\"/>");
    // Gives the section as text, so that the exact Lua code that a saved game would carry can be
    // compared.
    const auto status = [&] {
        std::ostringstream text;
        sounds().writeStatus(text);
        return text.str();
    };
    // With no music at all the section still stops the battle music, so that loading the game ends
    // any that is playing then. For the ambient music no line is written.
    EXPECT_EQ(status(), "<ambient_sounds_status><lua_code>\nstop_battle_ambient( );\n"
                        "</lua_code></ambient_sounds_status>\n");
    sounds().playDefinition(*sounds().findSound("forest", 0));
    EXPECT_EQ(status(), "<ambient_sounds_status><lua_code>\nplay_sound(\"forest\",0);\nstop_battle_ambient( );\n"
                        "</lua_code></ambient_sounds_status>\n");
    // Starting the battle music does not remove the ambient one from the section. Both are written
    // by name and variant, the ambient one first, and the line that stops the battle music gives
    // way to the one that starts it.
    sounds().playDefinition(*sounds().findSound("clash", 0));
    EXPECT_EQ(status(), "<ambient_sounds_status><lua_code>\nplay_sound(\"forest\",0);\nplay_sound(\"clash\",0);\n"
                        "</lua_code></ambient_sounds_status>\n");
    // Unlike tracks, both kinds of music are forgotten by a reset.
    sounds().resetSounds();
    EXPECT_EQ(sounds().getAmbientName(), "");
    EXPECT_EQ(sounds().getBattleAmbientName(), "");
}

} // namespace
