/*
 * Checks squadrons in two ways: directly in C++ with simple units, and through the Lua functions
 * the game's scripts call. In the direct tests join() creates a unit, enters it in the army
 * manager's table and adds it to its squadron. Where a test depends on the ordered unit list, it
 * calls rebuildUnits() after the joins and before the checks. Panic is observed from the Lua side,
 * through a global that the hook writes and the test reads back. Both fixtures empty the army
 * manager before the base fixture shuts down, while the objects they entered in it still exist.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/support/XMLParser.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/army/UnitStats.h"
#include "game/script/Scripter.h"
#include "scripting/LuaBindings.h"

namespace {

// Compares with gtest's float tolerance instead of exact equality. The checks are non-fatal, so
// one call reports each axis that differs.
void expectPoint(const TPoint& actual, const TPoint& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
}

// A unit whose state lies in public fields, so a test can change its stats or rider directly after
// joining it.
class CMember : public CUnitInstance {
public:
    CMember(CSquadron* squadron, const CCoreUnit* core, bool dead) : squadron(squadron), core(core), dead(dead) {}
    bool has_died() const override { return dead; }
    void setDied(bool value) override { dead = value; }
    void installDirector(int) override {}
    CSquadron* getSquadron() const override { return squadron; }
    const CCoreUnit* getCore() const override { return core; }
    CUnitStats* getStats() override { return &stats; }
    // Having a rider is what makes this unit a vehicle, so setting rider is enough to turn a foot
    // unit into a wagon.
    bool isVehicle() const override { return rider != nullptr; }
    CUnitInstance* getFirstRider() const override { return rider; }

    CSquadron* squadron;
    const CCoreUnit* core;
    bool dead;
    CUnitStats stats;
    CUnitInstance* rider = nullptr;
};

// Squadrons whose units stand in the game's army manager; the level's panic
// hook records the squadrons it is called with.
class SquadronTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        army = game->getArmyManager();
        // Must be set before the first join(), because a joining unit adds its core's points to
        // the squadron's morale.
        core.moralePoints = 3;
        // This get_squadron returns the name itself, so the hook can append plain text and the
        // squadrons need no registration. The brackets keep repeated panics apart: two calls for
        // red read "[red][red]".
        ASSERT_TRUE(game->getScripter()->runString(
            "panics = ''\n"
            "function get_squadron( name ) return name end\n"
            "function squadron_enters_in_panic( name ) panics = panics .. '[' .. name .. ']' end\n",
            "hooks"));
    }
    void TearDown() override
    {
        // The units belong to the fixture and are destroyed only after TearDown, so the manager
        // lets go of them while they are still alive.
        army->clear();
        GameFixture::TearDown();
    }
    // The reference stays valid after further joins: a growing vector moves the unique_ptrs, not
    // the units they own.
    CMember& join(CSquadron& squadron, float x, float z, bool dead = false)
    {
        members.push_back(std::make_unique<CMember>(&squadron, &core, dead));
        CMember& unit = *members.back();
        unit.set_position(TPoint(x, 0.0f, z));
        // The slot is the count of units joined so far, over all squadrons, so table order is join
        // order: the first unit takes slot 0, the next slot 1.
        army->setUnit(int(members.size()) - 1, &unit);
        squadron.addUnit(&unit);
        return unit;
    }
    std::string panics() { return game->getScripter()->evaluate("return panics", "test"); }

    CArmyManager* army = nullptr;
    CCoreUnit core;
    std::vector<std::unique_ptr<CMember>> members;
};

} // namespace

TEST_F(SquadronTest, RebuildingListsTheLivingFirstInTableOrderAndTellsEachItsPlace)
{
    CSquadron red("red"), blue("blue");
    // The table becomes fallen 0, first 1, a blue unit 2, second 3. Red's rebuilt list skips slot
    // 2 and moves the dead unit from the front to the end.
    CMember& fallen = join(red, 0, 0, true);
    CMember& first = join(red, 1, 0);
    join(blue, 2, 0);
    CMember& second = join(red, 3, 0);
    red.set_neutral(true);
    red.rebuildUnits();
    EXPECT_EQ(red.getUnits(), (std::vector<CUnitInstance*>{&first, &second, &fallen}));
    EXPECT_EQ(first.getPlaceIndex(), 0);
    EXPECT_EQ(fallen.getPlaceIndex(), 2);
    EXPECT_TRUE(second.is_neutral()) << "the squadron's flag reaches every unit";
    EXPECT_EQ(red.get_alive_units_count(), 2);
    EXPECT_EQ(red.get_total_units_count(), 3);
    // Two living of three give 200 / 3 = 66.67, and the fraction is dropped.
    EXPECT_EQ(red.getLivingPercentage(), 66) << "truncated";
}

TEST_F(SquadronTest, AnEmptySquadronHasNoLivingPercentageToDivide)
{
    CSquadron empty("empty");
    empty.rebuildUnits();
    EXPECT_EQ(empty.getLivingPercentage(), 0);
    // Values other than zero are used, so a failed call that cleared its outputs would be noticed.
    TPoint where(5, 5, 5);
    float yaw = 1.0f;
    EXPECT_FALSE(empty.computeMeanPositionAndYaw(where, yaw));
    expectPoint(where, TPoint(5, 5, 5), "outputs unchanged");
    EXPECT_EQ(yaw, 1.0f);
}

TEST_F(SquadronTest, BelowThePanicThresholdEveryMoraleChangeRunsThePanicHook)
{
    CSquadron red("red");
    join(red, 0, 0);
    EXPECT_EQ(red.getMorale(), 3) << "a joining unit brings its core's morale points";
    // From 3 the morale runs 0, -1, -2, 0, -1. Zero does not panic, so the comparison with the
    // starting threshold is strict, and the rise from -2 to 0 adds no entry.
    const struct {
        int amount;
        const char* panicsSoFar;
    } steps[] = {{-3, ""}, {-1, "[red]"}, {-1, "[red][red]"}, {2, "[red][red]"}, {-1, "[red][red][red]"}};
    for (const auto& step : steps) {
        red.addMorale(step.amount);
        EXPECT_EQ(panics(), step.panicsSoFar) << "morale " << red.getMorale();
    }
    EXPECT_EQ(red.getTotalMorale(), -1);
    // The reset touches only the total; the current morale is a separate value and remains -1.
    red.resetTotalMorale();
    EXPECT_EQ(red.getTotalMorale(), 0);
    EXPECT_EQ(red.getMorale(), -1) << "the sum stays";
}

TEST_F(SquadronTest, TheNameReachesThePanicHookAsItIsAndRunsNoCode)
{
    // The first and last names carry an assignment that would run if the name ended its Lua string
    // early. The others hold a backslash and line breaks, which a quoted Lua string cannot contain
    // unescaped.
    const char* const names[] = {"quote\" ) ); hacked = true; --", "back\\slash", "two\nlines\r", "]] hacked = true"};
    for (const char* name : names) {
        CSquadron squadron(name);
        // With the threshold at 1, a change of 0 is enough: morale 0 lies below it, so the hook
        // runs even for a squadron without units.
        squadron.panicThreshold = 1;
        game->getScripter()->execute("panics = ''", "reset");
        squadron.addMorale(0);
        EXPECT_EQ(panics(), std::string("[") + name + "]");
        // Nothing else sets this global, so it reads as nil unless part of a name was executed.
        EXPECT_EQ(game->getScripter()->evaluate("return tostring( hacked )", "check"), "nil") << name;
    }
}

TEST_F(SquadronTest, RatioModifiersKeepEveryRatioAtLeastOne)
{
    CSquadron red("red");
    CMember& unit = join(red, 0, 0);
    red.rebuildUnits();
    unit.stats.attackRatio = 4;
    unit.stats.defenseRatio = 30;
    // 4 - 10 would be -6 and is raised to 1, while 30 + 5 stays 35. The idle ratio is not set
    // here, so the expected 7 rests on a default of 10.
    red.addUnitRatio(CSquadron::MODIFY_ATTACK_RATIO, -10);
    red.addUnitRatio(CSquadron::MODIFY_DEFENSE_RATIO, 5);
    red.addUnitRatio(CSquadron::MODIFY_IDLE_RATIO, -3);
    EXPECT_EQ(unit.stats.attackRatio, 1);
    EXPECT_EQ(unit.stats.defenseRatio, 35);
    EXPECT_EQ(unit.stats.idleRatio, 7);
}

TEST_F(SquadronTest, AnEnemyOfAnotherSideIsFoughtAsTheSquadronOfItsVehiclesRider)
{
    // Crew keeps the same default side as red. The side that decides is therefore that of the
    // squadron passed in, not that of the rider's squadron.
    CSquadron red("red"), wagons("wagons"), crew("crew");
    wagons.side = 1;
    CMember& driver = join(crew, 0, 0);
    // The first wagons unit has no rider, so the search has to go past it to reach the wagon.
    join(wagons, 1, 0);
    CMember& wagon = join(wagons, 2, 0);
    wagon.rider = &driver;
    wagons.rebuildUnits();
    red.setEnemySquadron(&wagons);
    EXPECT_EQ(red.getEnemySquadron(), &crew);
    wagons.side = red.side;
    red.setEnemySquadron(&wagons);
    EXPECT_EQ(red.getEnemySquadron(), &wagons) << "a squadron of the same side is stored unchanged";
    red.setEnemySquadron(nullptr);
    EXPECT_EQ(red.getEnemySquadron(), nullptr);
}

TEST_F(SquadronTest, BoundsAndMeanPositionCoverTheLivingOnly)
{
    CSquadron red("red");
    join(red, 0, 0).set_yaw(0.0f);
    join(red, 4, 2).set_yaw(1.5707963f);
    // Were this dead unit counted, the maximum would be 100 on both axes and the mean x about
    // 34.7.
    join(red, 100, 100, true);
    red.rebuildUnits();
    red.updateBounds();
    expectPoint(red.getBounds().min, TPoint(0, 0, 0), "minimum");
    expectPoint(red.getBounds().max, TPoint(4, 0, 2), "maximum");
    expectPoint(red.getBounds().position, TPoint(2, 0, 1), "centre");
    TPoint mean;
    float yaw = 0.0f;
    ASSERT_TRUE(red.computeMeanPositionAndYaw(mean, yaw));
    // With two living units the mean equals the centre of the bounds, so these numbers cannot tell
    // the two calculations apart.
    expectPoint(mean, TPoint(2, 0, 1), "mean");
    // The mean of 0 and a quarter turn is an eighth of a turn, pi / 4.
    EXPECT_NEAR(yaw, 0.7853982f, 1e-5f);
}

TEST_F(SquadronTest, TheSquadronElementIsReadPushedToTheUnitsAndWrittenBackAsRead)
{
    CSquadron red;
    red.setName("a \"b\" <c> & d");
    // The unit joins before the element is read, so the checks below can see the settings being
    // passed on to it.
    CMember& unit = join(red, 0, 0);
    red.rebuildUnits();
    struct CReader : CXMLParser {
        explicit CReader(CSquadron& squadron) : squadron(squadron) {}
        void startElement(const std::string&, const CXMLAttributes& attributes) override { squadron.readXml(attributes); }
        CSquadron& squadron;
    } reader(red);
    // The full radius in combat is left out, so it falls back to the vision depth of 33. The name
    // "x" is not taken over: the text written later still has the name set above.
    std::istringstream element("<squadron name=\"x\" vision_depth=\"33\" vision_aperture=\"60\" "
                               "panic_threshold=\"-5\" panic_ratio_threshold=\"40\" picture_name=\"soldiers\" "
                               "is_immortal=\"true\" neutral=\"1\"/>");
    ASSERT_TRUE(reader.parse(element, "squadron"));
    EXPECT_EQ(red.getFullPerceptionRadiusInCombat(), 33.0f) << "the vision depth when not given";
    EXPECT_EQ(unit.getPerception().visionDepth, 33.0f);
    EXPECT_EQ(unit.getPerception().visionAperture, 60.0f);
    EXPECT_EQ(unit.getPerception().fullRadiusInCombat, 33.0f);
    EXPECT_TRUE(unit.is_neutral());
    EXPECT_FALSE(red.searchRaiders) << "the file's default differs from a new squadron's";

    std::ostringstream written;
    red.writeXml(written);
    const std::string text = written.str();
    EXPECT_NE(text.find("name=\"a &quot;b&quot; &lt;c&gt; &amp; d\""), std::string::npos) << text;
    EXPECT_NE(text.find("panic_threshold=\"-5\" panic_ratio_threshold=\"40\""), std::string::npos) << text;

    CSquadron copy;
    CReader again(copy);
    // writeXml leaves the element open for its caller, so the closing tag is added to make the
    // text parse.
    std::istringstream back(text + "</squadron>");
    ASSERT_TRUE(again.parse(back, "written"));
    // Reading does not set the name, so it is copied by hand; otherwise the two texts would differ
    // there.
    copy.setName(red.get_name());
    std::ostringstream rewritten;
    copy.writeXml(rewritten);
    EXPECT_EQ(rewritten.str(), text);
}

namespace {

// The squadrons through the game's own bindings.
class SquadronBindingsTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        register_lua_bindings(game->getScripter()->getState());
        army = game->getArmyManager();
        // Red and odd stay on side 0, which gives the counts of one and two that the scripts
        // expect.
        blue.side = 1;
        army->addSquadron(red.get_name(), &red);
        army->addSquadron(blue.get_name(), &blue);
        army->addSquadron(odd.get_name(), &odd);
    }
    void TearDown() override
    {
        army->clear();
        GameFixture::TearDown();
    }
    // The code is placed after "return", so it must be an expression, not a statement.
    std::string eval(const std::string& code) { return game->getScripter()->evaluate("return " + code, "test"); }

    CArmyManager* army = nullptr;
    CSquadron red{"red"}, blue{"blue"}, odd{"odd \"one\" \\ \n two"};
};

} // namespace

TEST_F(SquadronBindingsTest, ScriptsFindSquadronsByNameAndSide)
{
    const struct {
        const char* code;
        const char* value;
    } cases[] = {
        {"get_squadron( 'red' ):get_name()", "red"},
        {"tostring( get_squadron( 'ghost' ) )", "nil"},
        {"tostring( exists_squadron( 'blue' ) )", "true"},
        {"tostring( exists_squadron( 'ghost' ) )", "false"},
        {"get_all_squadron_names():size()", "3"},
        {"get_squadron_names_by_side( 1 ):size()", "1"},
        {"get_squadron_names_by_side( 0 ):size()", "2"},
        {"get_squadron( 'blue' ):get_side()", "1"},
        {"get_squadron( 'red' ):get_alive_units_count()", "0"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(eval(test.code), test.value) << test.code;
}

TEST_F(SquadronBindingsTest, TheNetCodeAndThePanicHookFindTheSquadronWhateverItsName)
{
    // The net code is itself a Lua expression yielding the squadron, so a method call can be
    // appended to it.
    EXPECT_EQ(eval(odd.to_net_code() + ":get_name()"), odd.get_name());
    ASSERT_TRUE(game->getScripter()->runString(
        "function squadron_enters_in_panic( squadron ) panicked = squadron:get_name() end", "hook"));
    // One point below zero is enough to panic. Here get_squadron is the real binding, so the hook
    // receives an object and can call get_name() on it.
    odd.addMorale(-1);
    EXPECT_EQ(eval("panicked"), odd.get_name());
    ASSERT_TRUE(game->getScripter()->runString("get_squadron( 'red' ):set_vision_depth( 42 )", "set"));
    EXPECT_EQ(red.getVisionDepth(), 42.0f);
}
