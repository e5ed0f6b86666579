// The game's sounds as they are committed: the definitions file names only
// files that exist and that the sound layer takes for their kind (PCM wave
// files for the buffered kinds, mono for the 3D ones; decodable streams for
// music and voices, the music loops of a sensible length); every sound the
// characters' animation effects, the arrows and the demo level play is
// defined; and make_sounds writes exactly the committed bytes.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/RunTool.h"
#include "common/SourceDir.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLParser.h"
#include "media/RiffWaveFile.h"
#include "media/SoundDecoder.h"

namespace fs = std::filesystem;

namespace {

// Element names taken as sounds; any other name below the root ends up in otherElements, which a
// test below requires to be empty. A new kind has to be added here, and to isBuffered too if it is
// buffered, or the tests check it as a stream.
const std::set<std::string> kKinds = {"effect", "track", "ambient", "battle_ambient", "effect3D", "ambient3D", "voice"};

fs::path dataFolder()
{
    return fs::path(sourceDir()) / "data";
}

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error, so callers that compare contents must check for that themselves.
std::string readText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// One definition. Elements may share a type: they are then the variants of one sound. maxdist
// stays at -1 where the attribute is absent, so a 3D sound without it fails the same check as one
// with a reach of zero.
struct TSoundElement {
    std::string kind;
    std::string type;
    std::string file;
    float maxdist = -1.0f;
};

// Every element of the definitions file below its root.
class CDefinitionsFile : public CXMLParser {
public:
    std::vector<TSoundElement> elements;
    std::vector<std::string> otherElements;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        // The root arrives at depth 0 and is skipped; its children see 1 or more. The increment
        // comes before either early return, so that the decrement in endElement always has its
        // match.
        if (depth++ == 0)
            return;
        // Unknown names are kept instead of failing here, so that the test can print the first of
        // them.
        if (!kKinds.count(name)) {
            otherElements.push_back(name);
            return;
        }
        elements.push_back({name, attributes.getString("type", ""), attributes.getString("file", ""),
                            attributes.getFloat("maxdist", -1.0f)});
    }
    void endElement(const std::string&) override { --depth; }

    // Number of variants of each name.
    std::map<std::string, int> variants() const
    {
        std::map<std::string, int> count;
        // Three elements of type "x" give 3, so the variant indices 0, 1 and 2 exist.
        for (const TSoundElement& element : elements)
            ++count[element.type];
        return count;
    }
    // Gives the first element of that type in file order, or null if there is none. The pointer
    // leads into elements, so it holds only while that vector is unchanged.
    const TSoundElement* find(const std::string& type) const
    {
        for (const TSoundElement& element : elements) {
            if (element.type == type)
                return &element;
        }
        return nullptr;
    }

private:
    int depth = 0;
};

const CDefinitionsFile& definitions()
{
    // Parsed on the first call and shared by the tests after it. A parse failure is therefore
    // reported once, in whichever test asks first. EXPECT is used because ASSERT cannot return
    // from a lambda that yields a value.
    static const CDefinitionsFile file = [] {
        CDefinitionsFile parsed;
        EXPECT_TRUE(parsed.parseFile((dataFolder() / "sounds" / "sounds.xml").string()));
        return parsed;
    }();
    return file;
}

// A request for one variant of a sound: index counts from zero, and a cue without the attribute
// asks for variant 0.
struct TSoundCue {
    std::string character;
    std::string name;
    int index;
    bool positional;
};

// The sound cues of every character's animation effects.
class CAnimEffectsFile : public CXMLParser {
public:
    // To be set before parseFile: startElement copies it into the cues, where it serves to name
    // the character in failure messages.
    std::string character;
    std::vector<TSoundCue> cues;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        if (name == "sound")
            cues.push_back({character, attributes.getString("name", ""), attributes.getInt("index", 0),
                            attributes.getBool("positional", false)});
    }
};

// The names of the core units, whose "_RECEIVE_IMPACT" sound an arrow
// plays when it strikes one of them.
class CUnitTemplates : public CXMLParser {
public:
    std::vector<std::string> cores;
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        if (name == "unit_def")
            cores.push_back(attributes.getString("name", ""));
    }
};

// Kinds that must be wave files. The streaming test takes every kind this refuses, so between them
// the two tests cover all the definitions.
bool isBuffered(const std::string& kind)
{
    return kind == "effect" || kind == "track" || kind == "effect3D" || kind == "ambient3D";
}

// Must stay a subset of isBuffered, as the mono and reach checks run only after that test has let
// the element through.
bool is3D(const std::string& kind)
{
    return kind == "effect3D" || kind == "ambient3D";
}

// The file of a definition: a path relative to the program's folder, which
// holds data/.
fs::path fileOf(const TSoundElement& element)
{
    return fs::path(sourceDir()) / element.file;
}

TEST(SoundData, TheDefinitionsFileHoldsOnlySoundKindsWithANameAndAFileUnderData)
{
    // Without this, an empty or unread file would pass the loops of the tests below with nothing
    // checked.
    ASSERT_FALSE(definitions().elements.empty());
    EXPECT_TRUE(definitions().otherElements.empty()) << definitions().otherElements.front();
    for (const TSoundElement& element : definitions().elements) {
        EXPECT_FALSE(element.type.empty()) << element.file;
        // A search from position 0 backwards can match only at the start: "data/sounds/a.wav"
        // gives 0, "old/data/a.wav" gives npos.
        EXPECT_EQ(element.file.rfind("data/", 0), 0u) << element.file;
        EXPECT_TRUE(fs::is_regular_file(fileOf(element))) << element.file;
    }
}

TEST(SoundData, BufferedSoundsArePcmWaveFilesAndThe3DOnesMono)
{
    for (const TSoundElement& element : definitions().elements) {
        if (!isBuffered(element.kind))
            continue;
        SCOPED_TRACE(element.file);
        CRiffWaveFile wave;
        ASSERT_EQ(wave.open(fileOf(element).string()), S_OK);
        const WAVEFORMATEX* format = wave.getFormat();
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(format->wBitsPerSample, 16);
        EXPECT_EQ(format->nSamplesPerSec, 22050u);
        if (is3D(element.kind)) {
            EXPECT_EQ(format->nChannels, 1);
            EXPECT_GT(element.maxdist, 0.0f) << "a 3D sound with no reach is never started";
        }
        EXPECT_GT(wave.getSize(), 0u);
    }
}

TEST(SoundData, StreamedSoundsDecodeAndTheMusicLoopsLastHalfAMinuteToAMinute)
{
    for (const TSoundElement& element : definitions().elements) {
        if (isBuffered(element.kind))
            continue;
        SCOPED_TRACE(element.file);
        const std::unique_ptr<CSoundDecoder> decoder = CSoundDecoder::open(fileOf(element).string());
        ASSERT_NE(decoder, nullptr);
        // Checked before the division below. The length is in frames, so 661500 frames at 22050 Hz
        // make 30 seconds, just enough for a music loop.
        ASSERT_GT(decoder->getSampleRate(), 0);
        const double seconds = double(decoder->getLength()) / decoder->getSampleRate();
        if (element.kind == "voice") {
            EXPECT_GT(seconds, 1.0);
            EXPECT_LT(seconds, 20.0);
        } else {
            EXPECT_GE(seconds, 30.0);
            EXPECT_LE(seconds, 60.0);
        }
        // The decoder reads the whole stream without running out early.
        std::vector<int16_t> block(size_t(4096 * decoder->getChannels()));
        int64_t frames = 0;
        // read counts frames, not samples, so a stereo block holds 8192 values for 4096 frames.
        // Zero or a negative result ends the loop, and a stream that broke off early then shows as
        // a shortfall against its length.
        for (int got; (got = decoder->read(block.data(), 4096)) > 0;)
            frames += got;
        EXPECT_EQ(frames, decoder->getLength());
    }
}

TEST(SoundData, EverySoundTheCharactersPlayIsDefinedWithTheVariantTheyAskFor)
{
    const std::map<std::string, int> variants = definitions().variants();
    // Counts the cues seen, so that the test fails if no character folder yields one.
    size_t cueCount = 0;
    for (const auto& entry : fs::directory_iterator(dataFolder() / "geometry" / "characters")) {
        const fs::path file = entry.path() / "anim_effects.xml";
        if (!fs::is_regular_file(file))
            continue;
        CAnimEffectsFile effects;
        effects.character = entry.path().filename().string();
        ASSERT_TRUE(effects.parseFile(file.string()));
        for (const TSoundCue& cue : effects.cues) {
            SCOPED_TRACE(cue.character + ": " + cue.name);
            ++cueCount;
            // Has to stop the test here: at() below would throw for an undefined name, and find
            // would return null.
            ASSERT_EQ(variants.count(cue.name), 1u);
            EXPECT_LT(cue.index, variants.at(cue.name));
            const TSoundElement* definition = definitions().find(cue.name);
            if (cue.positional) {
                // A positional cue may also name a plain effect, but not a track, an ambient sound
                // or a voice.
                EXPECT_TRUE(is3D(definition->kind) || definition->kind == "effect") << definition->kind;
            }
        }
    }
    EXPECT_GT(cueCount, 0u);
}

TEST(SoundData, AnArrowStrikingAnyCoreUnitHasItsImpactSound)
{
    CUnitTemplates templates;
    ASSERT_TRUE(templates.parseFile((dataFolder() / "units" / "templates.xml").string()));
    ASSERT_FALSE(templates.cores.empty());
    for (const std::string& core : templates.cores)
        EXPECT_NE(definitions().find(core + "_RECEIVE_IMPACT"), nullptr) << core;
}

// The sounds a level script names: literal first arguments of play_sound and
// play_3d_sound, and the strings it keeps in its *_MUSIC constants.
std::set<std::string> soundsNamedBy(const std::string& script)
{
    std::set<std::string> names;
    // The first pattern takes both play_sound( "a" ) and play_3d_sound( "a" ), the second
    // DAY_MUSIC = "a"; the name is capture 1 in each. A call that passes a variable gives no
    // match, which is why the music constants are looked up separately.
    const std::regex patterns[] = {std::regex(R"(play_(?:3d_)?sound\(\s*"([^"]+)\")"),
                                   std::regex(R"(\w+_MUSIC\s*=\s*"([^"]+)\")")};
    for (const std::regex& pattern : patterns) {
        for (auto match = std::sregex_iterator(script.begin(), script.end(), pattern); match != std::sregex_iterator();
             ++match)
            names.insert((*match)[1]);
    }
    return names;
}

TEST(SoundData, TheDemoLevelLoadsTheDefinitionsAndPlaysOnlyDefinedSoundsAndPresentVoices)
{
    const fs::path level = dataFolder() / "Levels" / "demo";
    const std::string script = readText(level / "level.lua");
    // Matches the call to the letter, blanks inside the parentheses included, so reformatting that
    // line of the script fails the test.
    EXPECT_NE(script.find("load_sounds( \"data/sounds/sounds.xml\" )"), std::string::npos);
    const std::set<std::string> names = soundsNamedBy(script);
    // These known names show that the patterns still match the script; otherwise the loop below
    // could pass on an empty set.
    for (const char* expected : {"fire_crackle", "mill_turning", "valley_air", "battle_drums"})
        EXPECT_EQ(names.count(expected), 1u) << expected;
    for (const std::string& name : names)
        EXPECT_NE(definitions().find(name), nullptr) << name;
    EXPECT_EQ(definitions().find("valley_air")->kind, "ambient");
    EXPECT_EQ(definitions().find("battle_drums")->kind, "battle_ambient");

    // Voices are found by "@" and the upper-cased title of their file.
    const std::regex voice(R"(play_voice\(\s*"@([A-Z_]+)\")");
    int voices = 0;
    for (auto match = std::sregex_iterator(script.begin(), script.end(), voice); match != std::sregex_iterator();
         ++match, ++voices) {
        // "@OLD_MILL" would be looked for as voices/old_mill.ogg. The cast below is needed because
        // tolower is undefined for negative char values.
        std::string title = (*match)[1];
        for (char& c : title)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(fs::is_regular_file(level / "voices" / (title + ".ogg"))) << title;
    }
    EXPECT_GT(voices, 0);
}

TEST(SoundData, TheSoundsStayFewMegabytes)
{
    uintmax_t bytes = 0;
    for (const fs::path& folder : {dataFolder() / "sounds", dataFolder() / "Levels" / "demo" / "voices"}) {
        for (const auto& entry : fs::directory_iterator(folder))
            bytes += entry.file_size();
    }
    // 4 << 20 is 4194304 bytes, for both folders together. Their subfolders are not entered.
    EXPECT_LT(bytes, uintmax_t(4) << 20);
}

// A few of the files, a loop and a music stream among them (the rest take
// longer and are made by the same code).
TEST(SoundData, MakeSoundsWritesTheCommittedBytes)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path data = fs::temp_directory_path() / ("velmora_sounds_" + std::to_string(getpid()));
    fs::create_directories(data);
    const std::vector<std::string> titles = {"footstep_0", "blade_clash_2", "fire_crackle", "battle_drums"};
    std::string only;
    // Joins the titles with commas and no blanks, since the list goes into the command line as a
    // single argument: "footstep_0,blade_clash_2" and so on.
    for (const std::string& title : titles)
        only += (only.empty() ? "" : ",") + title;
    std::string output;
    ASSERT_EQ(runTool((fs::current_path() / "make_sounds").string() + " " + data.string() + " --only=" + only, output), 0)
        << output;
    for (const std::string& title : titles) {
        // Of the titles above only battle_drums is a stream; another stream added to the list
        // needs its extension chosen here.
        const std::string file = title + (title == "battle_drums" ? ".ogg" : ".wav");
        const std::string written = readText(data / "sounds" / file);
        // Needed beside the comparison: if both files were missing, two empty strings would
        // compare equal.
        EXPECT_FALSE(written.empty()) << file;
        // Compared inside EXPECT_TRUE so that a difference does not print the binary contents of
        // both files.
        EXPECT_TRUE(written == readText(dataFolder() / "sounds" / file)) << file << " differs from the generator's output";
    }
    EXPECT_FALSE(fs::exists(data / "sounds" / "sounds.xml")) << "a partial run leaves the definitions alone";
    fs::remove_all(data);
}

} // namespace
