// Magic tables read from text, with what a bad table reports, and the key
// sequences a player enters while his wizard casts.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/IOManager/InputActions.h"
#include "game/combat/MagicManager.h"
#include "game/combat/SpellKeyRecorder.h"

namespace {

// Checks two parts of spell casting that need no game world: reading spell tables from XML, and
// recording the direction keys a player enters. For the tables, text is wrapped for one model,
// parsed into a local manager, and compared with the stored spells and the recorded warnings. For
// the keys, a recorder is started with one frame of movement axes and updated with later ones,
// building a sequence of words joined by dashes. The order of calls matters there, since start,
// update and stop decide what is kept.
bool read(CMagicManager& magic, const std::string& text)
{
    std::istringstream stream(text);
    return magic.parse(stream, "test");
}

// Writes a spells element with no `magic_table` element before it, so no default radii are
// supplied.
std::string spells(const std::string& model, const std::string& body)
{
    return "<magic><spells model=\"" + model + "\">" + body + "</spells></magic>";
}

} // namespace

TEST(MagicTableReading, ATableWithoutDefaultsHasNoRadiiAndMultipliersAreClamped)
{
    CMagicManager magic;
    CWarningRecorder warnings;
    // The multiplier is held within 0 to 1: 1.5 becomes 1 and -0.2 becomes 0. This happens
    // silently, as the empty warning list at the end shows.
    ASSERT_TRUE(read(magic, spells("seer", "<spell name=\"high\" animation_name=\"a\" invocation_time_multiplier=\"1.5\"/>"
                                           "<spell name=\"low\" animation_name=\"a\" invocation_time_multiplier=\"-0.2\"/>")));
    const TMagicTable* seer = magic.findTable("seer");
    ASSERT_NE(seer, nullptr);
    EXPECT_FLOAT_EQ(seer->radii.min_orbit_radius, 0.0f) << "no magic_table element came first";
    EXPECT_FLOAT_EQ(seer->radii.max_radius, 0.0f);
    EXPECT_FLOAT_EQ(seer->spells.at("high").invocation_time_multiplier, 1.0f);
    EXPECT_FLOAT_EQ(seer->spells.at("low").invocation_time_multiplier, 0.0f);
    // The spell gives no radius itself and takes over that of its table, which is 0 here.
    EXPECT_FLOAT_EQ(seer->spells.at("low").max_radius, 0.0f) << "the table's radius";
    EXPECT_TRUE(warnings.all().empty());
}

TEST(MagicTableReading, RedefinitionsAreReportedAndReadInPlace)
{
    CMagicManager magic;
    CWarningRecorder warnings;
    ASSERT_TRUE(read(magic, spells("seer", "<spell name=\"sight\" animation_name=\"a\" mana_cost=\"5\" type=\"x\"/>")));
    // Parsing again does not empty the manager, so the same model and the spell "sight" are met a
    // second time.
    ASSERT_TRUE(read(magic, spells("seer", "<spell name=\"glare\" animation_name=\"b\"/>"
                                           "<spell name=\"sight\" animation_name=\"c\" mana_cost=\"7\"/>")));
    EXPECT_TRUE(warnings.any("Redefinition of magic_table for model 'seer'"));
    EXPECT_TRUE(warnings.any("Redefinition of spell 'sight'"));
    const TMagicTable* seer = magic.findTable("seer");
    ASSERT_NE(seer, nullptr);
    // "glare" is added and "sight" is replaced, which makes two spells, not three.
    EXPECT_EQ(seer->spells.size(), 2u) << "the second element adds to the first table";
    const CSpellDef& sight = seer->spells.at("sight");
    EXPECT_EQ(sight.animation_name, "c");
    EXPECT_FLOAT_EQ(sight.mana_cost, 7.0f);
    // The second definition gives no type, and the "x" of the first does not survive: a redefined
    // spell starts from defaults and is not merged with the old one.
    EXPECT_EQ(sight.type, "") << "read again whole";
}

TEST(MagicTableReading, BadSpellsAreReportedAndSkipped)
{
    struct TCase {
        const char* spell;
        const char* report;
    };
    // A name must be a plain Lua identifier, so calls and leading digits are refused. In `keys`, a
    // doubled or trailing dash leaves an empty place between words, reported as '-'. The "nan" row
    // is needed because NaN is not less than zero, so a sign test alone would let it through.
    const std::vector<TCase> cases = {
        {"<spell animation_name=\"a\"/>", "is not named as a Lua function"},
        {"<spell name=\"os.exit()\" animation_name=\"a\"/>", "is not named as a Lua function"},
        {"<spell name=\"9lives\" animation_name=\"a\"/>", "is not named as a Lua function"},
        {"<spell name=\"bolt\" animation_name=\"a\" keys=\"up-jump\"/>", "unknown key 'jump'"},
        {"<spell name=\"bolt\" animation_name=\"a\" keys=\"up--down\"/>", "unknown key '-'"},
        {"<spell name=\"bolt\" animation_name=\"a\" keys=\"up-\"/>", "unknown key '-'"},
        {"<spell name=\"bolt\" animation_name=\"a\" level_required=\"two\"/>", "bad level_required 'two'"},
        {"<spell name=\"bolt\" animation_name=\"a\" level_required=\"-1\"/>", "bad level_required '-1'"},
        {"<spell name=\"bolt\" animation_name=\"a\" mana_cost=\"-3\"/>", "bad mana_cost"},
        {"<spell name=\"bolt\" animation_name=\"a\" mana_cost=\"nan\"/>", "bad mana_cost"},
    };
    for (const TCase& c : cases) {
        // A new manager for each row, because the model "seer" and the spell "kept" return every
        // time and would be reported as redefinitions.
        CMagicManager magic;
        CWarningRecorder warnings;
        // A bad spell does not make the parse fail. It is reported through a warning, and the call
        // still returns true.
        ASSERT_TRUE(read(magic, spells("seer", std::string(c.spell) + "<spell name=\"kept\" animation_name=\"a\"/>")));
        EXPECT_TRUE(warnings.any(c.report)) << c.spell;
        const TMagicTable* seer = magic.findTable("seer");
        ASSERT_NE(seer, nullptr);
        // The one spell left is "kept", which follows the bad one in the text.
        EXPECT_EQ(seer->spells.size(), 1u) << c.spell << ": skipped, and the next spell is read";
    }
}

TEST(MagicTableReading, ASpellWithoutAnimationIsReportedButKept)
{
    CMagicManager magic;
    CWarningRecorder warnings;
    // Unlike a bad name, key or cost, a missing animation costs the spell only a warning.
    ASSERT_TRUE(read(magic, spells("seer", "<spell name=\"sight\" keys=\"up\"/>")));
    EXPECT_TRUE(warnings.any("The spell 'sight' hasn't animation"));
    EXPECT_EQ(magic.findTable("seer")->spells.count("sight"), 1u);
}

TEST(MagicTableReading, TheBaseFileReadsWithoutAReport)
{
    CMagicManager magic;
    CWarningRecorder warnings;
    ASSERT_TRUE(magic.parseFile(CMagicManager::kBaseMagicFile));
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    EXPECT_FALSE(magic.getTables().empty());
}

// ---------------------------------------------------------------------------
// Key sequences

namespace {

// One frame of the movement axes: x right, y up.
TInputActions axes(float x, float y)
{
    // Only the two axes are set; the other fields stay as the type creates them.
    TInputActions actions;
    actions.moveX = x;
    actions.moveY = y;
    return actions;
}

} // namespace

TEST(SpellKeyRecording, OnlyNewPressesAddTheirWord)
{
    struct TCase {
        const char* name;
        std::vector<TInputActions> frames; // the first starts the recording
        const char* sequence;
    };
    const TInputActions none = axes(0, 0), up = axes(0, 1), down = axes(0, -1), left = axes(-1, 0), right = axes(1, 0);
    // When both axes are newly pressed in one frame, the vertical word wins. In the last row up is
    // already held when right joins it, so only right is new and the result is "up-right". In the
    // row held at the start, left counts once the axes have returned to zero and it is pressed
    // again.
    const std::vector<TCase> cases = {
        {"a diagonal records its vertical word", {none, axes(1, 1)}, "up"},
        {"down and left record down", {none, axes(-1, -1)}, "down"},
        {"holding adds nothing more", {none, up, up, up}, "up"},
        {"released and pressed again", {none, up, none, up}, "up-up"},
        {"held at the start counts only once pressed again", {left, left, none, left}, "left"},
        {"pauses do not end it", {none, up, none, none, none, none, none, down, none, right}, "up-down-right"},
        {"a new direction while another is held", {none, up, axes(1, 1)}, "up-right"},
    };
    for (const TCase& c : cases) {
        CSpellKeyRecorder recorder;
        // The first frame sets which directions count as already held and adds no word, so the
        // loop goes on from the second.
        recorder.start(c.frames.front());
        for (size_t i = 1; i < c.frames.size(); ++i)
            recorder.update(c.frames[i]);
        EXPECT_EQ(recorder.getSequence(), c.sequence) << c.name;
    }
}

TEST(SpellKeyRecording, UpdatesSayWhenAKeyWasAddedAndStopKeepsTheSequence)
{
    CSpellKeyRecorder recorder;
    // An update before `start` is refused and adds nothing.
    EXPECT_FALSE(recorder.update(axes(0, 1))) << "not recording";
    recorder.start(axes(0, 0));
    EXPECT_TRUE(recorder.update(axes(0, 1)));
    // The same direction still held is no new press, so nothing is added and the answer is false.
    EXPECT_FALSE(recorder.update(axes(0, 1)));
    recorder.stop();
    // Down would be a new direction, but recording has stopped; the sequence stays "up" and can
    // still be read.
    EXPECT_FALSE(recorder.update(axes(0, -1)));
    EXPECT_EQ(recorder.getSequence(), "up");
    // Starting again is what empties the old sequence, so it has to be read before this call.
    recorder.start(axes(0, 0));
    EXPECT_EQ(recorder.getSequence(), "");
}
