// The items' Lua API as level scripts use it: the class's constants, finding
// items by nearness, by id and among the domination points, taking,
// deleting, adding and restoring them, the prop groups, and the items'
// section of a saved game read back through the game status.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameConfig.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/items/ItemManager.h"
#include "game/items/PropManager.h"
#include "game/script/Scripter.h"
#include "scripting/LuaBindings.h"

namespace {

// A unit standing still, alive, of a known reach.
class CStandingUnit : public CUnitInstance {
public:
    // The id given here has to match the slot the tests pass to setUnit: scripts find the unit
    // through get_unit_by_id(7), and get_net_id then answers the same 7.
    explicit CStandingUnit(int id) { setNetId(id); }
    bool has_died() const override { return false; }
    float getRadius() const override { return 0.5f; }
    void installDirector(int) override {}
    void setDied(bool) override {}
};

// One prop for each kind of element, so that every group the bindings offer can be told from the
// others by its names. The potion and the shaft are the two that must not turn up among the
// weapons.
const char kItemBindingsProps[] = "<props>"
                      "<one_hand name=\"knife\"/><two_hands name=\"maul\"/><spear name=\"pike\"/>"
                      "<shield name=\"buckler\" protection_radius=\"1\"/><twin name=\"sabres\"/>"
                      "<long_distance name=\"longbow\"/><projectile name=\"shaft\"/>"
                      "<energy name=\"potion\" life=\"10\"/>"
                      "</props>";

// Items 0, 2 and 5 are crates a unit takes on purpose, item 1 a herb taken
// by walking into it, items 3 and 4 flags of sides 1 and 2 (the domination
// points 0 and 1).
const char kItems[] = "<items>"
                      "<item_def name=\"crate\" prop_name=\"knife\" type=\"3\"/>"
                      "<item_def name=\"herb\" prop_name=\"potion\" automatic_pick=\"1\" type=\"3\"/>"
                      "<item_def name=\"flag\" time_to_take=\"4\" is_domination_point=\"1\" automatic_pick=\"1\" "
                      "type=\"0\"/>"
                      "<item core=\"crate\" position=\"0 0 0\"/>"
                      "<item core=\"herb\" position=\"1 0 0\"/>"
                      "<item core=\"crate\" position=\"3 0 0\"/>"
                      "<item core=\"flag\" position=\"10 0 0\" side=\"1\"/>"
                      "<item core=\"flag\" position=\"20 0 0\" side=\"2\"/>"
                      "<item core=\"crate\" position=\"5 0 0\"/>"
                      "</items>";

// The game with its bindings, without a device: the props and items above
// have no meshes, so no prop is one an item may be given at random.
class ItemBindingsTest : public GameFixture {
protected:
    // The order matters: the bindings go into the Lua state of the game's own scripter, so the
    // game has to exist first, and the props are read before the items that name them. The last
    // check makes the tests start with an empty warning list, which those that count warnings or
    // read the last one build on.
    void SetUp() override
    {
        CEngine::create();
        GameFixture::SetUp();
        register_lua_bindings(game->getScripter()->getState());
        std::istringstream props(kItemBindingsProps), items(kItems);
        ASSERT_TRUE(game->getPropManager()->parse(props, "props"));
        ASSERT_TRUE(game->getItemManager()->parse(items, "items"));
        ASSERT_EQ(game->getItemManager()->getItemCount(), 6);
        ASSERT_TRUE(warnings.all().empty()) << warnings.all().front();
    }
    // Undoes SetUp backwards: the game goes while the engine it was set up under still exists.
    void TearDown() override
    {
        GameFixture::TearDown();
        CEngine::destroy();
    }

    // The value of a Lua expression, as text.
    std::string lua(const std::string& expression)
    {
        // Takes an expression, not statements. Through tostring a nil arrives as the text "nil", a
        // boolean as "true" or "false" and a number as its digits, so the tests compare plain
        // strings.
        return game->getScripter()->evaluate("return tostring(" + expression + ")", "test");
    }
    // False means that the chunk failed. Globals set in one chunk are still there in the next one
    // and in lua(), as all share one Lua state; locals are gone when the chunk ends.
    bool run(const std::string& code) { return game->getScripter()->runString(code, "test"); }
    CItemManager& items() { return *game->getItemManager(); }

    CWarningRecorder warnings;
};

} // namespace

TEST_F(ItemBindingsTest, TheRegenerationTypesAreConstantsOfTheClassButSamePropIsNot)
{
    // The values leave out 3, although the crates and the herb above are defined with type 3: a
    // level may hold a type for which scripts have no constant.
    const struct {
        const char* name;
        const char* value;
    } constants[] = {{"DO_NOTHING", "0"}, {"DISAPPEAR", "1"}, {"SAME_TYPE", "2"}, {"ANY_TYPE", "4"}};
    for (const auto& constant : constants)
        EXPECT_EQ(lua(std::string("CItemInstance.") + constant.name), constant.value) << constant.name;
    // The binding layer answers a missing class field with an error, not nil.
    EXPECT_EQ(lua("select(2, pcall(function() return CItemInstance.SAME_PROP end))"),
              "no static 'SAME_PROP' in class 'CItemInstance'");
    // Set through the Lua constant and read back in C++, which shows that the number a script
    // passes is the one the item keeps.
    EXPECT_TRUE(run("get_item_by_id(0):set_regeneration_type(CItemInstance.ANY_TYPE)"));
    EXPECT_EQ(items().getItem(0)->getRegenerationType(), 4);
}

TEST_F(ItemBindingsTest, PropGroupsListTheirPropsInNameOrderAndAnUnknownGroupListsEveryProp)
{
    // "Daggers" is not a group and gets the same eight names as "All", whereas "Pickables" is a
    // group that happens to be empty and has to stay empty instead of falling back to the full
    // list.
    const struct {
        const char* group;
        const char* names;
    } cases[] = {{"Short Weapons", "buckler knife maul pike sabres"},
                 {"Bows", "longbow"},
                 {"Pickables", ""},
                 {"All", "buckler knife longbow maul pike potion sabres shaft"},
                 {"Daggers", "buckler knife longbow maul pike potion sabres shaft"}};
    for (const auto& test : cases) {
        const std::string list = "get_prop_names_by('" + std::string(test.group) + "')";
        // The names are joined as the iterator hands them out, without sorting, so the comparison
        // checks their order too. Here joined is a global on purpose: the lua() call after this
        // chunk reads it.
        ASSERT_TRUE(run("local names = {} for name in " + list + ":get_strings() do names[#names + 1] = name end "
                        "joined = table.concat(names, ' ')"));
        EXPECT_EQ(lua("joined"), test.names) << test.group;
    }
    // Commas this time, because group names such as "One Hand" contain blanks themselves.
    ASSERT_TRUE(run("local names = {} for name in get_prop_conditions():get_strings() do names[#names + 1] = name "
                    "end joined = table.concat(names, ',')"));
    EXPECT_EQ(lua("joined"), "All,One Hand,Two Hands,Spears,Shields,Twins,Bows,Projectiles,Short Weapons,Pickables")
        << "the groups in their order";
    // The unknown group was answered without a warning, unlike an unknown id or item definition.
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(ItemBindingsTest, TheNearestItemIsAPresentItemTakenOnPurposeStrictlyInsideTheRadius)
{
    // Answers with the item's net code, which holds its current id, or 'none'. The "item and" part
    // keeps a nil result from being asked for its code.
    const auto at = [&](const std::string& arguments) {
        return game->getScripter()->evaluate(
            "local item = get_nearest_item(" + arguments + ") return item and item:to_net_code() or 'none'", "test");
    };
    EXPECT_EQ(at("TPoint(1, 0, 0), 10"), "get_item_by_id(0)") << "the herb beside is taken by walking into it";
    // The crates at x = 0 and x = 3 are both 1.5 away. The next query has no tie: item 5 is 0.8
    // away and item 2 is 1.2 away.
    EXPECT_EQ(at("TPoint(1.5, 0, 0), 10"), "get_item_by_id(0)") << "of two as near, the earlier";
    EXPECT_EQ(at("TPoint(4.2, 0, 0), 10"), "get_item_by_id(5)");
    // The point is 2 above item 0. Were height ignored, the distance would be 0 and the item
    // found; as it counts, 2 is not less than the radius 2, while the 1.9 of the next query is.
    EXPECT_EQ(at("TPoint(0, 2, 0), 2"), "none") << "at the radius is outside";
    EXPECT_EQ(at("TPoint(0, 1.9, 0), 2"), "get_item_by_id(0)") << "in three dimensions";
    // The flag stands right on the point and is passed over; the nearest crate, at x = 5, is 5
    // away and so outside the radius of 4.
    EXPECT_EQ(at("TPoint(10, 0, 0), 4"), "none") << "domination points are taken by walking into them too";
    // Disabling leaves the item in the list, so the other crate of the tie still answers to id 2
    // afterwards and not to 1.
    ASSERT_TRUE(run("get_item_by_id(0):set_enabled(false)"));
    EXPECT_FALSE(items().getItem(0)->isEnabled());
    EXPECT_EQ(at("TPoint(1.5, 0, 0), 10"), "get_item_by_id(2)") << "an absent item is left out";
}

TEST_F(ItemBindingsTest, IdsFollowTheListAndABadIdGivesNilWithAWarning)
{
    // Both items are fetched before the deletion, since an id is just the present place in the
    // list: once item 0 is gone, the herb moves from 1 to 0.
    ASSERT_TRUE(run("second = get_item_by_id(1) first = get_item_by_id(0) del_item(0)"));
    EXPECT_EQ(lua("get_item_by_id(0) == second"), "true");
    EXPECT_EQ(lua("second:to_net_code()"), "get_item_by_id(0)");
    EXPECT_EQ(items().getItemCount(), 5);
    // The deletion takes the item out of the list at once, yet a script's reference can still be
    // asked until the items are next updated, as further down.
    EXPECT_EQ(lua("first:to_net_code()"), "nil") << "the deleted item names no other item";

    // With five items left and two domination points, 5 and 2 are the first ids past the end; -1
    // covers the other side.
    for (const char* bad : {"get_item_by_id(5)", "get_item_by_id(-1)", "get_domination_point_by_id(2)",
                            "get_domination_point_by_id(-1)"}) {
        const size_t before = warnings.all().size();
        EXPECT_EQ(lua(bad), "nil") << bad;
        EXPECT_EQ(warnings.all().size(), before + 1) << bad;
    }
    // The same texts as the look-ups': reported again once the channel
    // starts afresh.
    warnings.clear();
    // A bad id is no Lua error here: the chunk runs through, nothing is deleted, and both calls
    // leave a warning.
    EXPECT_TRUE(run("del_item(5) del_item(-1)"));
    EXPECT_EQ(items().getItemCount(), 5);
    EXPECT_EQ(warnings.all().size(), 2u);

    // Once destroyed, the item a script kept is refused instead of reached.
    items().update(0.0f);
    EXPECT_FALSE(run("first:get_side()"));
    EXPECT_FALSE(run("first:picked()"));
    EXPECT_EQ(items().getItemCount(), 5);
}

TEST_F(ItemBindingsTest, DominationPointsAreFoundByIdNameAndSideAndTheirLoopsNest)
{
    EXPECT_EQ(lua("get_domination_points_count()"), "2");
    // Domination points have a numbering of their own, in list order: point 1 is item 4. Both
    // flags share a definition, so the look-up by name below gives the first, item 3.
    EXPECT_EQ(lua("get_domination_point_by_id(1):to_net_code()"), "get_item_by_id(4)");
    EXPECT_EQ(lua("get_domination_point_by_name('flag'):to_net_code()"), "get_item_by_id(3)");
    EXPECT_EQ(lua("get_domination_point_by_name('crate')"), "nil") << "a crate is no domination point";
    // The outer loop must still hold its own place after the inner one has run to its end; a
    // position shared between them would break it. Side 0 has no points, so the last loop adds
    // nothing to seen.
    ASSERT_TRUE(run("seen = {} "
                    "for first in get_domination_points_of_side(1) do "
                    "  for second in get_domination_points_of_side(2) do "
                    "    seen[#seen + 1] = first:to_net_code() .. second:to_net_code() "
                    "  end "
                    "  seen[#seen + 1] = first:get_side() "
                    "end "
                    "for none in get_domination_points_of_side(0) do seen[#seen + 1] = 'none' end"));
    EXPECT_EQ(lua("table.concat(seen, ' ')"), "get_item_by_id(3)get_item_by_id(4) 1");
    // The side is set through the point's id and read through the item's id: both lead to the same
    // item, and the list for side 1 follows the change, from one point to two.
    ASSERT_TRUE(run("get_domination_point_by_id(1):set_side(1)"));
    EXPECT_EQ(lua("get_item_by_id(4):get_side()"), "1");
    EXPECT_EQ(items().getDominationPointsOfSide(1).size(), 2u);
}

// The flag takes 4 seconds, so one second of update gives 1 / 4 = 25 percent. The answer -1 covers
// three cases: an item that takes no time, a take that has just begun, and no take at all.
TEST_F(ItemBindingsTest, ATakeIsReportedInPercentWhileItRunsAndNeverWithoutATimeToTake)
{
    EXPECT_EQ(lua("get_item_by_id(0):is_being_captured()"), "-1") << "a crate takes no time";
    CStandingUnit unit(7);
    game->getArmyManager()->setUnit(7, &unit);
    // Right on the flag, so that the unit is within reach while the take runs.
    unit.set_position(TPoint(10, 0, 0));
    ASSERT_TRUE(run("get_item_by_id(3):start_to_pick(get_unit_by_id(7))"));
    EXPECT_EQ(items().getItem(3)->getPicker(), &unit);
    EXPECT_EQ(lua("get_item_by_id(3):is_being_captured()"), "-1") << "nothing of the take has passed";
    items().update(1.0f);
    EXPECT_EQ(lua("get_item_by_id(3):is_being_captured()"), "25");
    ASSERT_TRUE(run("get_item_by_id(3):stop_to_pick()"));
    EXPECT_EQ(lua("get_item_by_id(3):is_being_captured()"), "-1");
    EXPECT_EQ(items().getItem(3)->getPicker(), nullptr);
    // The unit lives in this test's scope but the game lasts until TearDown, so the manager's slot
    // is emptied before the unit goes.
    game->getArmyManager()->setUnit(7, nullptr);
}

TEST_F(ItemBindingsTest, TheCanStartToPickHookGetsTheUnitAndTheItemAsTheirClasses)
{
    CStandingUnit unit(7);
    game->getArmyManager()->setUnit(7, &unit);
    unit.set_position(TPoint(10, 0, 0));
    // The hook writes down what it was given and returns the global allowed, so the test can
    // change the answer between two takes without defining the function again. Calling methods on
    // both arguments would fail if they did not arrive as a unit and an item.
    ASSERT_TRUE(run("function can_start_to_pick_item(unit, item) "
                    "  asked = unit:get_net_id() .. ' ' .. item:to_net_code() .. ' ' .. item:get_side() "
                    "  return allowed "
                    "end"));
    ASSERT_TRUE(run("allowed = false get_item_by_id(3):start_to_pick(get_unit_by_id(7))"));
    EXPECT_EQ(lua("asked"), "7 get_item_by_id(3) 1");
    EXPECT_EQ(items().getItem(3)->getPicker(), nullptr) << "refused";
    ASSERT_TRUE(run("allowed = true get_item_by_id(3):start_to_pick(get_unit_by_id(7))"));
    EXPECT_EQ(items().getItem(3)->getPicker(), &unit);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    game->getArmyManager()->setUnit(7, nullptr);
}

TEST_F(ItemBindingsTest, ScriptsChangeTheItemsPropAndAskWhetherItIsAWeapon)
{
    EXPECT_EQ(lua("get_item_by_id(0):get_prop_name()"), "knife");
    EXPECT_EQ(lua("get_item_by_id(0):is_weapon()"), "true");
    EXPECT_EQ(lua("get_item_by_id(1):is_weapon()"), "false") << "a potion";
    // The answer follows the prop the item has now, not the one in its definition, which is still
    // the knife.
    ASSERT_TRUE(run("get_item_by_id(0):set_prop_name('longbow')"));
    EXPECT_EQ(lua("get_item_by_id(0):is_weapon()"), "true") << "a bow is one";
    ASSERT_TRUE(run("get_item_by_id(0):set_prop_name('shaft')"));
    EXPECT_EQ(lua("get_item_by_id(0):is_weapon()"), "false") << "an arrow is none";
    // A name without a prop does not stop the script; the warning is what tells of it.
    ASSERT_TRUE(run("get_item_by_id(0):set_prop_name('nothing')"));
    EXPECT_EQ(lua("get_item_by_id(0):is_weapon()"), "false");
    EXPECT_EQ(warnings.all().back(), "Property 'nothing' not found!");
    EXPECT_EQ(lua("get_item_by_id(0):get_mesh()"), "nil") << "a crate shows no mesh";
    ASSERT_TRUE(run("get_item_by_id(0):set_position(TPoint(2, 0, 7))"));
    EXPECT_EQ(lua("get_item_by_id(0):get_position():to_net_code()"), "TPoint(2,0,7)");
}

TEST_F(ItemBindingsTest, AddedItemsGoToTheEndAndAnUnknownDefinitionAddsNothing)
{
    // Six items use the ids 0 to 5, so the new one gets 6. The prop given in the call, pike, takes
    // the place of the definition's knife.
    EXPECT_EQ(lua("add_item(TPoint(7, 0, 0), 'crate', 'pike'):to_net_code()"), "get_item_by_id(6)");
    EXPECT_EQ(lua("get_item_by_id(6):get_prop_name()"), "pike");
    EXPECT_EQ(lua("add_item(TPoint(7, 0, 0), 'barrel', '')"), "nil");
    EXPECT_EQ(warnings.all().back(), "CItemManager: Item with CoreName < barrel > not found!");
    EXPECT_EQ(items().getItemCount(), 7);
}

TEST_F(ItemBindingsTest, SetItemRestoresAnItemAndItsTakingUnitByTheirIds)
{
    CStandingUnit unit(7);
    game->getArmyManager()->setUnit(7, &unit);
    unit.set_position(TPoint(4, 0, 0));
    // The 1.5 is the time already spent on the take: of the flag's 4 seconds that is 37.5 percent,
    // reported as 37 with the fraction dropped. Id 9 is not kept; the item gets 6, the next free
    // place.
    ASSERT_TRUE(run("set_item(9, TPoint(4, 0, 0), 'flag', '', true, 0, 1.5, 7)"));
    ASSERT_EQ(items().getItemCount(), 7) << "past the end, whatever the id, a new item at the end";
    EXPECT_EQ(items().getItem(6)->getPicker(), &unit);
    EXPECT_EQ(lua("get_item_by_id(6):is_being_captured()"), "37");
    // For an id in the list the position and the definition in the call are ignored, while the
    // prop, the presence and the picker are taken over. An unknown unit id just leaves the item
    // without a picker.
    ASSERT_TRUE(run("set_item(2, TPoint(99, 0, 0), 'herb', 'maul', false, 0, 0, 12)"));
    const CItemInstance& kept = *items().getItem(2);
    EXPECT_EQ(kept.get_position().x, 3.0f) << "an item in the list keeps its place";
    EXPECT_EQ(kept.get_core_name(), "crate") << "and its definition";
    EXPECT_EQ(kept.get_prop_name(), "maul");
    EXPECT_FALSE(kept.isEnabled());
    EXPECT_EQ(kept.getPicker(), nullptr) << "no unit has the id 12";
    game->getArmyManager()->setUnit(7, nullptr);
}

TEST_F(ItemBindingsTest, TheItemsOfASavedGameComeBackThroughTheGameStatus)
{
    CEngine::instance()->getConfig()->version = "1.0";
    game->getScripter()->runFile("data/base/core_lib.lua");
    // These values all differ from the level's (side 2, a knife, a present item, six items), so a
    // load that merely read the level again would not pass.
    ASSERT_TRUE(run("get_item_by_id(4):set_side(0) get_item_by_id(2):set_prop_name('maul') "
                    "get_item_by_id(0):set_enabled(false) del_item(5)"));
    items().update(1.0f);
    std::ostringstream saved;
    game->writeGameStatus(saved, false);
    std::ostringstream section;
    // The section is also written by itself and must stand word for word in the whole save; it
    // then serves as the measure for the state after loading.
    items().writeStatus(section);
    ASSERT_NE(saved.str().find(section.str()), std::string::npos);

    // Moves the game away from the saved state, with six items instead of five, so that the load
    // has something to undo.
    ASSERT_TRUE(run("get_item_by_id(4):set_side(2) get_item_by_id(2):set_prop_name('knife') "
                    "add_item(TPoint(9, 0, 0), 'crate', '')"));
    std::istringstream in(saved.str());
    ASSERT_TRUE(game->loadGameStatus(in));
    EXPECT_EQ(items().getItemCount(), 5);
    std::ostringstream again;
    items().writeStatus(again);
    EXPECT_EQ(again.str(), section.str());
    EXPECT_EQ(lua("get_item_by_id(4):get_side()"), "0");
    EXPECT_EQ(lua("get_item_by_id(2):get_prop_name()"), "maul");
    EXPECT_FALSE(items().getItem(0)->isEnabled());
    // Still two: loading must not enter the flags a second time in the list of domination points.
    EXPECT_EQ(items().getDominationPoints().size(), 2u);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
}
