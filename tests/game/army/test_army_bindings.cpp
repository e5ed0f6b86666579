/*
 * Runs Lua snippets against a live army and checks both the values they return and the C++ state
 * they leave behind. The fixture starts the program headless, loads models and two unit templates,
 * lays out a grid, sides and one squadron, then installs a recording session and a state with a
 * sequencer. Tests place units from C++, read expressions back as text or run statements for their
 * success, and compare the result with the army, the recorded warnings or the scripts kept by the
 * session. Unit ids follow the order of placing, from 0, and the expected values depend on it.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/ScriptRecordingSession.h"
#include "game/army/Squadron.h"
#include "game/army/VehicleInstance.h"
#include "game/army/VehicleManager.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/timed/TimedAction.h"
#include "harness/AppHarness.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelManager.h"
#include "net/NetSession.h"

namespace {

// The horse is the template with a vehicle definition, and the rider test relies on a placed horse
// being a CVehicleInstance. SetUp therefore loads the vehicle definitions as well as these
// templates.
const char kTemplates[] = R"(<unit_templates>
	<unit_def name="soldier" category="infantry" meshName="militia"/>
	<unit_def name="horse" category="mounts" meshName="horse" vehicle_def_name="horse"/>
</unit_templates>)";

// A state that only holds a sequencer.
class CSequencerState : public CGameState {
public:
    // The flag gives the state a sequencer, which game->getSequencer() finds once the state is
    // pushed. As update() is empty, a test moves the timed actions on by calling the sequencer's
    // update itself.
    CSequencerState() : CGameState(OWN_SEQUENCER) {}
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 3; }
    const char* getName() const override { return "army_bindings_test"; }
};

// An arrow stuck in one unit until the unit's arrows are cleared.
class CStuckArrow : public CTimedAction {
public:
    explicit CStuckArrow(int unitId) : CTimedAction(SPACE_WORLD), unitId(unitId) {}
    bool update(float) override { return true; }
    // Both parts must agree: clearing the arrows of unit 0 matches an action made with 0 and
    // leaves one made with 7.
    bool matches(int code, int value) override { return code == REMOVE_ATTACHED_ARROWS && value == unitId; }

private:
    int unitId;
};

// The game's army on a flat 100 x 100 grid of 10 cells a side, with the
// sides "Blue" (0) and "Red" (1), the squadron "guard" of Blue, and a
// session that keeps what it sends.
class ArmyBindingsTest : public ::testing::Test {
protected:
    // The first step must succeed before the game instance is used. A failed ASSERT here ends
    // SetUp and gtest skips the test body, so the tests can rely on everything set up below.
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        game = CGame::instance();
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
        army = game->getArmyManager();
        ASSERT_TRUE(army->getVehicleManager().load());
        std::istringstream templates(kTemplates);
        ASSERT_TRUE(army->parse(templates, "templates"));
        army->getUnitGrid().init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
        // Known by name only: no side uses it until a script asks for 'crimson' in create_side.
        army->addSideDef("crimson", TSideDef{"crimson", 0xFFFF0000u, "", 0.0f});
        // Sides are numbered in the order they are made, so Blue must come before Red. The
        // colour's top byte is alpha and its lowest is blue: 0x80336699 gives the a of 0x80 / 255
        // and the b of 0x99 / 255 that the side test expects.
        army->createSide("Blue", TSideDef{"", 0x80336699u, "", 0.0f});
        army->createSide("Red", TSideDef());
        guard = army->createSquadron("guard", 0, false, false);
        session = new CScriptRecordingSession();
        // Installed after the sides and the squadron exist, so `sent` starts empty and tests can
        // compare its whole content.
        game->setSession(session);
        game->getStateStack().push(new CSequencerState());
        // ids(list): the ids of a list's units, sorted, as text.
        ASSERT_TRUE(run("function ids(list) local t = {} for i = 0, list:size() - 1 do "
                        "t[#t + 1] = list:get_unit(i):get_net_id() end table.sort(t) return table.concat(t, ',') end"));
    }
    void TearDown() override { army->unload(); }

    // insertUnit is given no squadron, so "guard" is selected first; a script that creates
    // squadrons changes the selection. The check is an EXPECT because gtest's ASSERT cannot be
    // used in a function that returns a value, so callers test the pointer themselves.
    CUnitInstance* place(const char* core, float x, float z)
    {
        army->selectSquadron("guard");
        CUnitInstance* unit = army->insertUnit(TPoint(x, 0, z), core);
        EXPECT_NE(unit, nullptr);
        guard->rebuildUnits();
        return unit;
    }
    // The value of a Lua expression, as text.
    std::string lua(const std::string& expression)
    {
        // tostring makes every result comparable as text: a missing unit reads "nil" and a
        // comparison "true" or "false".
        return game->getScripter()->evaluate("return tostring(" + expression + ")", "test");
    }
    // False when the script fails, which tests use to show that a call raises an error instead of
    // only warning.
    bool run(const std::string& code) { return game->getScripter()->runString(code, "test"); }

    CAppHarness harness;
    CGame* game = nullptr;
    CArmyManager* army = nullptr;
    CSquadron* guard = nullptr;
    CScriptRecordingSession* session = nullptr;
};

} // namespace

TEST_F(ArmyBindingsTest, UnitListsAroundAPointInSightOfAUnitAndOfASquadron)
{
    CUnitInstance* viewer = place("soldier", 50, 50); // id 0, facing +z
    CUnitInstance* ahead = place("soldier", 50, 58);  // id 1
    CUnitInstance* behind = place("soldier", 50, 42); // id 2
    CUnitInstance* far = place("soldier", 90, 90);    // id 3
    ASSERT_TRUE(viewer && ahead && behind && far);
    viewer->set_yaw(0.0f);
    // With a depth of 20 the unit 8 metres ahead is seen, while the one at (90, 90) is about 57
    // metres off and out of reach. The one at z 42 is near enough but lies behind.
    viewer->getPerception().visionDepth = 20.0f;
    viewer->getPerception().visionAperture = 90.0f;
    // One point more than its life kills it in a single blow.
    behind->receiveDamage(behind->getLife() + 1.0f, 0.0f, nullptr);
    ASSERT_TRUE(behind->has_died());
    // Rebuilding after the death moves the dead unit behind the living, which the last check of
    // this test depends on.
    guard->rebuildUnits();

    // The ids are sorted by the helper, so these cases check which units are in a list, not their
    // order. The 0/0 radius is NaN in Lua and must give an empty list, as a negative one does.
    const struct {
        const char* list;
        const char* ids;
    } cases[] = {
        {"VUnits()", ""},
        {"VUnits(TPoint(50, 0, 50), 10)", "0,1,2"}, // the dead one as well
        {"VUnits(TPoint(90, 0, 90), 1)", "3"},
        {"VUnits(TPoint(500, 0, 500), 1000)", ""}, // a centre off the grid
        {"VUnits(TPoint(50, 0, 50), -1)", ""},
        {"VUnits(TPoint(50, 0, 50), 0/0)", ""},
        {"VUnits(get_unit_by_id(0))", "0,1"}, // itself, and what lies ahead
        {"VUnits(get_squadron('guard'))", "0,1,2,3"},
        {"VUnits(nil)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lua(std::string("ids(") + c.list + ")"), c.ids) << c.list;
    // Four units with id 2 dead: the living 0, 1 and 3 fill the first places, so index 3 holds id
    // 2.
    EXPECT_EQ(lua("VUnits(get_squadron('guard')):get_unit(3):get_net_id()"), "2") << "the living first";
}

TEST_F(ArmyBindingsTest, UnitListsGrowShrinkAndAreReadByIndexOrAsATable)
{
    ASSERT_TRUE(place("soldier", 10, 10) && place("soldier", 20, 20));
    // Duplicates are kept and nil is ignored, so four calls leave three entries: 0, 1, 0.
    ASSERT_TRUE(run("list = VUnits() list:add_unit(get_unit_by_id(0)) list:add_unit(get_unit_by_id(1)) "
                    "list:add_unit(get_unit_by_id(0)) list:add_unit(nil)"));
    EXPECT_EQ(lua("list:size()"), "3");
    // Deleting takes one entry per call: 0, 1, 0 becomes 1, 0. Deleting nil changes nothing.
    ASSERT_TRUE(run("list:delete_unit(get_unit_by_id(0)) list:delete_unit(nil)"));
    // get_unit counts from 0 and answers nil outside the list, while the `units` table counts from
    // 1 as Lua tables do.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"list:size()", "2"},
        {"list:get_unit(0):get_net_id()", "1"}, // only the first entry went
        {"list:get_unit(1):get_net_id()", "0"},
        {"list:get_unit(2)", "nil"},
        {"list:get_unit(-1)", "nil"},
        {"VUnits():get_unit(0)", "nil"},
        {"#list.units", "2"},
        {"list.units[1]:get_net_id()", "1"},
        {"list.units[2] == get_unit_by_id(0)", "true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lua(c.expression), c.value) << c.expression;
    CWarningRecorder warnings;
    EXPECT_FALSE(run("list.units = {}")) << "the property is read-only";
    EXPECT_FALSE(run("list:get_unit('x')"));
    // Neither failed script touched the list.
    EXPECT_EQ(lua("list:size()"), "2");
}

TEST_F(ArmyBindingsTest, UnitListsReadGoneUnitsAsNilAndRefuseToTakeThem)
{
    ASSERT_TRUE(place("soldier", 10, 10) && place("soldier", 20, 20));
    // Two lists hold the same units; then the level's units are deleted.
    ASSERT_TRUE(run("first = VUnits(get_squadron('guard')) second = VUnits() second:add_unit(get_unit_by_id(1)) "
                    "doomed = get_unit_by_id(1)"));
    // The same unit reached through different lists must compare equal in Lua.
    EXPECT_EQ(lua("first:get_unit(1) == second:get_unit(0)"), "true");
    // The units go while the script's globals `first`, `second` and `doomed` live on, so each of
    // them now refers to a unit that no longer exists.
    army->clear(false);
    EXPECT_EQ(lua("first:size()"), "2") << "the entries stay";
    EXPECT_EQ(lua("first:get_unit(0)"), "nil");
    EXPECT_EQ(lua("first:get_unit(1)"), "nil");
    EXPECT_EQ(lua("second:get_unit(0)"), "nil");
    // The table leaves gone units out, although size() still counts their entries.
    EXPECT_EQ(lua("#first.units"), "0");
    CWarningRecorder warnings;
    // A gone unit is not treated like nil: nil is ignored by add_unit and delete_unit, but this
    // raises an error and leaves the list as it was.
    EXPECT_FALSE(run("second:add_unit(doomed)"));
    EXPECT_FALSE(run("second:delete_unit(doomed)"));
    EXPECT_FALSE(run("VUnits(doomed)"));
    EXPECT_TRUE(warnings.any("object no longer exists"));
    EXPECT_EQ(lua("second:size()"), "1");
}

TEST_F(ArmyBindingsTest, AVehiclesListHoldsItsRidersInSeatOrder)
{
    auto* mount = dynamic_cast<CVehicleInstance*>(place("horse", 50, 50));
    // Placed before `first`, so it has id 1 and `first` has id 2. They are attached the other way
    // round, so the expected 2, 1 cannot come from sorting by id.
    CUnitInstance* second = place("soldier", 40, 40);
    CUnitInstance* first = place("soldier", 45, 45);
    ASSERT_TRUE(mount && first && second);
    // Both riders need a seat of their own.
    ASSERT_GE(mount->get_links_count(), 2);
    ASSERT_NE(mount->attach(*first), nullptr);
    ASSERT_NE(mount->attach(*second), nullptr);
    // However the script reached the vehicle: its riders, not its sight.
    for (const char* vehicle : {"get_unit_by_id(0)", "get_unit_by_id(0):as_vehicle()"}) {
        const std::string list = std::string("VUnits(") + vehicle + ")";
        EXPECT_EQ(lua(list + ":size()"), "2") << vehicle;
        EXPECT_EQ(lua(list + ":get_unit(0):get_net_id()"), "2") << vehicle;
        EXPECT_EQ(lua(list + ":get_unit(1):get_net_id()"), "1") << vehicle;
    }
}

TEST_F(ArmyBindingsTest, SquadronsAndTheirUnitsFromScripts)
{
    ASSERT_TRUE(place("soldier", 10, 10) && place("soldier", 20, 20));
    // Must exist before the loop, since the lookup of 'nobody' there gives the warning checked
    // after it.
    CWarningRecorder warnings;
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"get_unit(get_squadron('guard'), 1):get_net_id()", "1"},
        {"get_unit('guard', 0):get_net_id()", "0"},
        {"get_unit('guard', 2)", "nil"},
        {"get_unit('guard', -1)", "nil"},
        {"get_unit(nil, 0)", "nil"},
        {"get_unit('nobody', 0)", "nil"},
        {"get_number_of_units_in_game()", "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lua(c.expression), c.value) << c.expression;
    EXPECT_TRUE(warnings.any("Squadron 'nobody' is not currently defined!"));

    army->getUnit(1)->receiveDamage(army->getUnit(1)->getLife() + 1.0f, 0.0f, nullptr);
    EXPECT_EQ(lua("get_number_of_units_in_game()"), "1") << "a dying unit no longer counts";

    // The quotes in the first name test that the text sent to other machines is escaped properly.
    ASSERT_TRUE(run("create_squadron('scouts \"north\"', 'Red', false) create_squadron('ghosts', 'Blue', true)"));
    const CSquadron* scouts = army->findSquadron("scouts \"north\"");
    ASSERT_NE(scouts, nullptr);
    EXPECT_EQ(scouts->side, 1);
    EXPECT_FALSE(scouts->is_neutral());
    ASSERT_NE(army->findSquadron("ghosts"), nullptr);
    EXPECT_TRUE(army->findSquadron("ghosts")->is_neutral());
    // A new squadron becomes the selected one, here the last of the two created.
    EXPECT_EQ(army->getSelectedSquadron(), army->findSquadron("ghosts"));
    ASSERT_TRUE(run("create_squadron('ghosts', 'Red', false)"));
    EXPECT_EQ(army->findSquadron("ghosts")->side, 0) << "a taken name changes nothing";
    // An unknown side name turns into index -1, which is refused with a warning; the script itself
    // still succeeds.
    ASSERT_TRUE(run("create_squadron('lost', 'Nowhere', false)"));
    EXPECT_EQ(army->findSquadron("lost"), nullptr);
    EXPECT_TRUE(warnings.any("Invalid side -1!!"));
    // Only the two squadrons really created were sent, not the taken name or the invalid side. The
    // leading -1 is the target the recording session puts before the code.
    EXPECT_EQ(session->sent, (std::vector<std::string>{
                                 "-1 create_squadron( \"scouts \\\"north\\\"\", \"Red\", false );",
                                 "-1 create_squadron( \"ghosts\", \"Blue\", true );",
                             }));
    // What was sent builds the same squadron on another machine.
    army->removeSquadron("ghosts");
    // substr(3) cuts off the "-1 " prefix. The squadron had to be removed first, because a taken
    // name would have changed nothing and proved nothing.
    ASSERT_TRUE(run(session->sent[1].substr(3)));
    EXPECT_TRUE(army->findSquadron("ghosts") && army->findSquadron("ghosts")->is_neutral());
}

TEST_F(ArmyBindingsTest, SidesFromScripts)
{
    // Unknown names and indices outside the range answer with -1, an empty name or the default
    // colour, not an error. get_sides_count() is one past the last index.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"get_side_by_name('Red')", "1"},
        {"get_side_by_name('Green')", "-1"},
        {"get_side_name(0)", "Blue"},
        {"get_side_name(get_sides_count())", ""},
        {"get_side_name(-1)", ""},
        {"math.abs(get_color_of_side('Blue').b - 0x99 / 255) < 1e-6", "true"},
        {"math.abs(get_color_of_side('Blue').a - 0x80 / 255) < 1e-6", "true"},
        {"get_color_of_side('Green').a", "1"}, // the default side's opaque black
        {"get_color_of_side('Green').r", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lua(c.expression), c.value) << c.expression;

    EXPECT_EQ(lua("create_side('Green', 'crimson')"), "2");
    EXPECT_EQ(lua("create_side('Green', 'other')"), "2") << "the existing side";
    EXPECT_EQ(army->getSideColor(2), 0xFFFF0000u) << "the definition's colour";
    // An unknown definition does not stop the side from being made; it takes the next index.
    EXPECT_EQ(lua("create_side('Grey', 'no such definition')"), "3");
    // Asking again for Green sent nothing. Each text carries an assertion of the index, so a
    // machine whose sides are numbered differently fails instead of going on with another side.
    EXPECT_EQ(session->sent,
              (std::vector<std::string>{
                  "-1 local side = create_side( \"Green\", \"crimson\" );\nassert( side == 2 );",
                  "-1 local side = create_side( \"Grey\", \"no such definition\" );\nassert( side == 3 );",
              }));
    // A client runs the same text and sends nothing back; a mismatched index
    // fails its assertion.
    const std::string firstSent = session->sent[0].substr(3);
    // The text was copied above, so nothing is read from the old session once this one replaces
    // it.
    auto* client = new CScriptRecordingSession(true);
    game->setSession(client);
    army->clear(false);
    // Blue and Red must hold 0 and 1 again, or Green would not get the index 2 that the sent text
    // asserts.
    army->createSide("Blue", TSideDef());
    army->createSide("Red", TSideDef());
    EXPECT_TRUE(run(firstSent));
    EXPECT_EQ(lua("get_side_by_name('Green')"), "2");
    // Grey would become side 3 here, so the assertion of 9 fails and with it the script.
    EXPECT_FALSE(run("local side = create_side( \"Grey\", \"\" );\nassert( side == 9 );"));
    EXPECT_TRUE(client->sent.empty());
}

TEST_F(ArmyBindingsTest, AttackingActionsArrowsAndBehaviourDistances)
{
    CUnitInstance* unit = place("soldier", 10, 10);
    ASSERT_NE(unit, nullptr);
    CSequencer* sequencer = game->getSequencer();
    ASSERT_NE(sequencer, nullptr);
    // One arrow belongs to the placed unit, id 0, and the other to an id no unit has, so that
    // clearing can be seen to spare it.
    sequencer->addAction(std::make_unique<CStuckArrow>(0), 0.0f, 0.0f);
    sequencer->addAction(std::make_unique<CStuckArrow>(7), 0.0f, 0.0f);
    ASSERT_TRUE(run("get_unit_by_id(0):clear_attached_arrows()"));
    EXPECT_EQ(sequencer->getActionCount(), 1u) << "only the unit's arrows go";

    EXPECT_FALSE(unit->isAttacking());
    // The unit counts as attacking even though the animation does not exist.
    ASSERT_TRUE(run("get_unit_by_id(0):play_action_attacking('no such animation')"));
    EXPECT_TRUE(unit->isAttacking());

    CCoreModel* militia = CEngine::instance()->getModels()->getCoreModel("militia");
    ASSERT_NE(militia, nullptr);
    ASSERT_TRUE(militia->hasBehavioursTable("default"));
    CWarningRecorder warnings;
    ASSERT_TRUE(run("set_aproximation_distance('militia', 'default', 6.5) set_short_distance('militia', 'default', 1.25)"));
    EXPECT_FLOAT_EQ(militia->getBehavioursTable("default").aproximation, 6.5f);
    EXPECT_FLOAT_EQ(militia->getBehavioursTable("default").shortDistance, 1.25f);
    // Checked before the bad names below, which add warnings of their own.
    EXPECT_TRUE(warnings.warnings().empty());
    // Unknown configurations and models only warn, so the script succeeds and its second call
    // still runs after the first is refused.
    ASSERT_TRUE(run("set_short_distance('militia', 'flying', 9) set_aproximation_distance('nobody', 'default', 9)"));
    EXPECT_TRUE(warnings.any("Config 'flying' is not defined in model 'militia'"));
    EXPECT_TRUE(warnings.any("Model 'nobody' is not loaded"));
    EXPECT_FLOAT_EQ(militia->getBehavioursTable("default").shortDistance, 1.25f);
}

TEST_F(ArmyBindingsTest, AUnitFrozenForAWhileComesBackToNormalAfterTheDelay)
{
    CUnitInstance* unit = place("soldier", 10, 10);
    ASSERT_NE(unit, nullptr);
    CSequencer* sequencer = game->getSequencer();
    ASSERT_NE(sequencer, nullptr);
    // 99 is not an accepted state. The delay of 1 is passed along to show that no return to normal
    // is scheduled after a refusal.
    EXPECT_EQ(lua("get_unit_by_id(0):set_frozen(99, 0, 1)"), "false");
    EXPECT_EQ(sequencer->getActionCount(), 0u) << "a refused change schedules nothing";

    EXPECT_EQ(lua("get_unit_by_id(0):set_frozen(CUnitInstance.FROZEN, 0, 2)"), "true");
    EXPECT_TRUE(unit->is_hold());
    ASSERT_EQ(sequencer->getActionCount(), 1u);
    // The pending return is written as Lua text that names the unit by its id.
    std::ostringstream written;
    sequencer->writeSpace(written, CTimedAction::SPACE_WORLD);
    EXPECT_NE(written.str().find("get_unit_by_id(0):set_frozen(CUnitInstance.NORMAL, 0)"), std::string::npos)
        << written.str();
    sequencer->update(1.0f);
    // The sequencer only queues the script, so the queue must be run before its effect can show.
    // After 1 of the 2 seconds the unit must still be held.
    game->getScripter()->runQueuedScripts();
    EXPECT_TRUE(unit->is_hold());
    // 1.0 + 1.5 = 2.5 seconds passes the delay of 2, so the script is queued, the unit is released
    // and the action is gone.
    sequencer->update(1.5f);
    game->getScripter()->runQueuedScripts();
    EXPECT_FALSE(unit->is_hold());
    EXPECT_EQ(sequencer->getActionCount(), 0u);
}
