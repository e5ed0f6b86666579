// Casting spells: the magic table's checks (the spell, the caster's level
// and mana), the spell's Lua function queued for the next frame, and what
// the other machines are sent.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/army/CombatFixture.h"
#include "game/behaviour/WeaponController.h"
#include "game/combat/MagicManager.h"
#include "net/NetSession.h"

namespace {

// Loads a small spell table for druids, casts from it, and checks mana, outputs, warnings, the
// scripter's queue and the bytes put in the session's stream. A cast does not run the spell: it
// queues a Lua statement such as blast(get_unit_by_id(0)), which runs when the queued scripts are
// run. Tests of the network output note the stream's size before a cast and compare what was added
// with bytes they build by hand. The fixture defines Lua functions for two spells, while storm has
// none and is checked by its queued text alone.
constexpr const char* kDruidMagic =
    "<magic><spells model=\"druid\" min_radius=\"2\" max_radius=\"20\">"
    "<spell name=\"blast\" animation_name=\"cast_high\" keys=\"up\" mana_cost=\"30\" type=\"attack\" bots_recovery_time=\"4\"/>"
    "<spell name=\"aim_bolt\" animation_name=\"cast_low\" keys=\"up-down\" mana_cost=\"5\" uses_target_point=\"1\" type=\"attack\"/>"
    "<spell name=\"storm\" animation_name=\"cast_ground\" keys=\"up-down\" level_required=\"2\" type=\"attack\" "
    "keeps_camera_aligned=\"1\"/>"
    "</spells></magic>";

// Differs from the plain session only in saying that it is a client, which is enough to change
// what a cast pays and sends.
class CSpellCastingClientSession : public CNetSession {
public:
    bool isClient() const override { return true; }
};

// Druids (mana 50) of both sides, the druid's spells loaded, and Lua spell
// functions that note whom they were cast by.
class SpellCastingTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        druid = makeCore("druid", 1);
        // Spells are looked up by model, so this name has to match the model attribute in the
        // table.
        druid.meshName = "druid";
        std::istringstream magic(kDruidMagic);
        ASSERT_TRUE(game->getMagicManager()->parse(magic, "magic"));
        scripter().execute("cast_by = {} "
                           "function blast(u) cast_by[#cast_by + 1] = 'blast ' .. u:get_net_id() end "
                           "function aim_bolt(u) cast_by[#cast_by + 1] = 'aim_bolt ' .. u:get_net_id() end",
                           "spells");
        // Leaves the queue empty, so that a test can count the entries of its own cast from zero.
        scripter().clearQueue();
    }
    void TearDown() override
    {
        // The magic table is emptied while the game is still there, before the base class takes
        // its turn.
        game->getMagicManager()->clear();
        CombatFixture::TearDown();
    }

    CMagicManager& magic() { return *game->getMagicManager(); }
    // Joins the notes in the order of the casts, as in "blast 0,aim_bolt 0", and gives an empty
    // string when nothing has run.
    std::string castBy() { return scripter().evaluate("return table.concat(cast_by, ',')", "cast_by"); }
    size_t sentSoFar() const { return game->getSession()->getOutput(CNetSession::kStreamChannel).size(); }
    // Copies what follows a size taken earlier with sentSoFar(). The mark must come from the same
    // session, and the stream must not have shrunk since, or the range is invalid.
    std::vector<uint8_t> sentSince(size_t from) const
    {
        const std::vector<uint8_t>& stream = game->getSession()->getOutput(CNetSession::kStreamChannel);
        return std::vector<uint8_t>(stream.begin() + long(from), stream.end());
    }

    CCoreUnit druid;
};

std::vector<uint8_t> bytesOf(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (const int value : values)
        bytes.push_back(uint8_t(value));
    return bytes;
}

// Writes the lowest byte first, so 300 becomes 2C 01 00 00. The cast to unsigned makes a negative
// value shift as plain bits, and -1 gives four bytes of FF.
void appendInt(std::vector<uint8_t>& bytes, int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(uint32_t(value) >> shift));
}

void appendFloat(std::vector<uint8_t>& bytes, float value)
{
    int32_t bits;
    // Copies the bits instead of converting the number: 20.0 is 0x41A00000 and goes out as 00 00
    // A0 41.
    std::memcpy(&bits, &value, sizeof bits);
    appendInt(bytes, bits);
}

// Builds a statement as one kind byte, the integer -1, the length and the text without a closing
// zero. The 24 characters of "blast(get_unit_by_id(0))" make 1 + 4 + 4 + 24 = 33 bytes.
void appendScript(std::vector<uint8_t>& bytes, const std::string& code)
{
    bytes.push_back(0x50);
    appendInt(bytes, -1);
    appendInt(bytes, int32_t(code.size()));
    bytes.insert(bytes.end(), code.begin(), code.end());
}

} // namespace

TEST_F(SpellCastingTest, ACastPaysTheManaAndRunsTheSpellAtTheNextFrame)
{
    CUnitInstance& caster = place(blue, druid, 10, 10);
    std::string animation;
    // Starts as true, so that the false expected below proves the output was written. The recovery
    // time starts at 0 for the same reason.
    bool keepsCamera = true;
    float recovery = 0.0f;
    ASSERT_TRUE(magic().launchSpell(caster, "blast", &animation, &keepsCamera, &recovery, true));
    // The druid starts with 50 mana and blast costs 30.
    EXPECT_FLOAT_EQ(caster.getMana(), 20.0f);
    EXPECT_EQ(animation, "cast_high");
    EXPECT_FALSE(keepsCamera);
    EXPECT_FLOAT_EQ(recovery, 4.0f);
    EXPECT_EQ(castBy(), "") << "nothing runs inside the unit's update";
    ASSERT_EQ(scripter().getQueue().size(), 1u);
    EXPECT_EQ(scripter().getQueue().front().code, "blast(get_unit_by_id(0))");
    // Stands in for the next frame: only now does the Lua function run and leave its note.
    scripter().runQueuedScripts();
    EXPECT_EQ(castBy(), "blast 0");
}

TEST_F(SpellCastingTest, TooLittleManaCastsNothingUnlessManaIsNotChecked)
{
    CUnitInstance& caster = place(blue, druid, 10, 10);
    // Leaves 25 of 50 mana, which is less than the 30 that blast costs.
    caster.consume_mana(25.0f);
    const size_t before = sentSoFar();
    std::string animation;
    CWarningRecorder warnings;
    EXPECT_FALSE(magic().launchSpell(caster, "blast", &animation, nullptr, nullptr, true));
    EXPECT_EQ(animation, "cast_high") << "the outputs are filled whatever the cast answered";
    EXPECT_FLOAT_EQ(caster.getMana(), 25.0f);
    EXPECT_TRUE(scripter().getQueue().empty());
    EXPECT_EQ(sentSoFar(), before);
    EXPECT_TRUE(warnings.all().empty()) << "too little mana is no fault";

    // The last argument turns the mana check off, and with it the payment. The null outputs show
    // that a caller may leave out what it does not need.
    EXPECT_TRUE(magic().launchSpell(caster, "blast", nullptr, nullptr, nullptr, false));
    EXPECT_FLOAT_EQ(caster.getMana(), 25.0f) << "unchecked, the mana is not taken";
    EXPECT_EQ(scripter().getQueue().size(), 1u);
}

TEST_F(SpellCastingTest, MissingSpellsTablesAndLevelsAreRefused)
{
    CUnitInstance& caster = place(blue, druid, 10, 10);
    CUnitInstance& soldierUnit = place(red, 12, 10);
    CWarningRecorder warnings;
    EXPECT_FALSE(magic().launchSpell(caster, "fireball", nullptr, nullptr, nullptr, true));
    EXPECT_TRUE(warnings.any("The spell 'fireball' doesn't exists for model 'druid'"));
    EXPECT_FALSE(magic().launchSpell(soldierUnit, "blast", nullptr, nullptr, nullptr, true));
    EXPECT_TRUE(warnings.any("No magic definition found for model 'militia'"));
    // A level too low is refused silently, unlike the two cases above, so their warnings are
    // cleared before the check for none.
    warnings.clear();
    EXPECT_FALSE(magic().launchSpell(caster, "storm", nullptr, nullptr, nullptr, true)) << "level 0 of 2";
    EXPECT_TRUE(warnings.all().empty());
    caster.getStats()->level = 2;
    EXPECT_TRUE(magic().launchSpell(caster, "storm", nullptr, nullptr, nullptr, true));
    EXPECT_TRUE(scripter().getQueue().size() == 1u && scripter().getQueue().front().code == "storm(get_unit_by_id(0))");
    // The table gives storm no mana cost, so even a checked cast leaves all 50.
    EXPECT_FLOAT_EQ(caster.getMana(), 50.0f);
}

TEST_F(SpellCastingTest, KeysFindTheFirstSpellByNameAndTypesListWhatTheLevelReaches)
{
    CUnitInstance& caster = place(blue, druid, 10, 10);
    std::string name;
    ASSERT_TRUE(magic().findSpellByKeys(caster, "up", name));
    EXPECT_EQ(name, "blast");
    ASSERT_TRUE(magic().findSpellByKeys(caster, "up-down", name));
    EXPECT_EQ(name, "aim_bolt") << "storm has the same keys but sorts after it";
    // The keys have to match as a whole: "down" does not find a spell whose keys are "up-down".
    EXPECT_FALSE(magic().findSpellByKeys(caster, "down", name));

    // The names come sorted, although the table lists blast first. Storm needs level 2 and is left
    // out at level 0.
    EXPECT_EQ(magic().getAvailableSpellsByType(caster, "attack"), (VStrings{"aim_bolt", "blast"}));
    caster.getStats()->level = 2;
    EXPECT_EQ(magic().getAvailableSpellsByType(caster, "attack"), (VStrings{"aim_bolt", "blast", "storm"}));
    EXPECT_TRUE(magic().getAvailableSpellsByType(caster, "heal").empty());
}

TEST_F(SpellCastingTest, AnAimedSpellSendsTheAimThenTheStatement)
{
    CUnitInstance& caster = place(blue, druid, 10, 10);
    CUnitInstance& target = place(red, 20, 10);
    caster.resetWeaponController();
    ASSERT_NE(caster.getWeaponController(), nullptr);
    // The qualified name calls the base class's version directly, past any override in the
    // controller's own class.
    caster.getWeaponController()->CWeaponController::setTargetPoint(TPoint(20.0f, 1.5f, 10.0f), &target);
    const size_t before = sentSoFar();
    ASSERT_TRUE(magic().launchSpell(caster, "aim_bolt", nullptr, nullptr, nullptr, true));

    // These five bytes and three floats of four bytes make the 17 checked below. The aim has to
    // precede the statement, so the script bytes are appended after it.
    std::vector<uint8_t> expected = bytesOf({0x33, 0, 0, 1, 0});
    appendFloat(expected, 20.0f);
    appendFloat(expected, 1.5f);
    appendFloat(expected, 10.0f);
    ASSERT_EQ(expected.size(), 17u) << "the kind and 16 bytes";
    appendScript(expected, "aim_bolt(get_unit_by_id(0))");
    const std::vector<uint8_t> sent = sentSince(before);
    // Guards the next line, which would otherwise read past the end of a shorter stream. Bytes
    // after the expected ones are allowed.
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + long(expected.size())), expected);
}

TEST_F(SpellCastingTest, AnUnaimedSpellSendsOnlyTheStatement)
{
    CUnitInstance& caster = place(blue, druid, 10, 10);
    const size_t before = sentSoFar();
    ASSERT_TRUE(magic().launchSpell(caster, "blast", nullptr, nullptr, nullptr, false));
    std::vector<uint8_t> expected;
    appendScript(expected, "blast(get_unit_by_id(0))");
    // Compares everything that was added, so an aim or any other extra message would fail the
    // test.
    EXPECT_EQ(sentSince(before), expected);
}

TEST_F(SpellCastingTest, OnAClientTheSpellRunsLocallyWithNothingSentOrPaid)
{
    CUnitInstance& caster = place(blue, druid, 10, 10);
    // The session is replaced before the size is taken, because sentSoFar() reads the output of
    // whichever session the game has at that moment.
    game->setSession(new CSpellCastingClientSession());
    const size_t before = sentSoFar();
    // This spell costs 5 mana and uses a target point, so on a machine that is no client it would
    // both pay and send an aim.
    ASSERT_TRUE(magic().launchSpell(caster, "aim_bolt", nullptr, nullptr, nullptr, true));
    EXPECT_EQ(sentSoFar(), before);
    EXPECT_FLOAT_EQ(caster.getMana(), 50.0f);
    ASSERT_EQ(scripter().getQueue().size(), 1u);
    EXPECT_EQ(scripter().getQueue().front().code, "aim_bolt(get_unit_by_id(0))");
}
