/*
 * Drives the player's squadron orders in a headless game, both directly and through the Lua
 * functions scripts use: slots, selection, commander, formation preview and target scan. The
 * fixture registers its units and squadrons with the game's army, and the tests then read back the
 * orders' state, the status text or the script queue. The orders, army, input and scripter belong
 * to the running game and outlive a test, so the fixture resets them before and after. Time passes
 * only where a test updates the orders or the sequencer itself, and a change in who is alive has
 * to be followed by a rebuild of the squadron.
 */
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Frustum.h"
#include "engine/math/Angles.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"
#include "game/orders/Destination.h"
#include "game/orders/Formator.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/orders/UnitOrders.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/PlayingState.h"
#include "harness/SequencerTestState.h"
#include "harness/SharedAppTest.h"
#include "net/LuaCodeParser.h"
#include "net/NetSession.h"

namespace {

// A unit whose body is a sphere of its radius around its position, alive
// until told otherwise.
class COrderedUnit : public CUnitInstance {
public:
    explicit COrderedUnit(CSquadron* squadron) : squadron(squadron) { setRadius(0.5f); }
    bool has_died() const override { return dead; }
    void setDied(bool value) override { dead = value; }
    void installDirector(int) override {}
    CSquadron* getSquadron() const override { return squadron; }
    // Finds the point of the segment nearest to the centre and compares squared distances, so no
    // root is needed. From (1, 0, 0) with delta (19, 0, 0), a unit at (10, 0, 0) gives along = 171
    // / 361 = 0.474 and a gap of 0, a hit; one at (10, 0, 5) leaves a gap of 5 against a radius of
    // 0.5.
    bool intersectsSegment(const TPoint& start, const TPoint& delta) const override
    {
        const TPoint toCentre = get_position() - start;
        // The clamp keeps the nearest point between the two ends, so a unit behind the start or
        // past the end is not hit by the longer line. The delta must have a length, as its square
        // is the divisor.
        const float along = std::max(0.0f, std::min(1.0f, (toCentre * delta) / (delta * delta)));
        const TPoint gap = get_position() - (start + delta * along);
        return gap * gap <= getRadius() * getRadius();
    }

    // Not owned; the squadron has to outlive the unit's use of it.
    CSquadron* squadron;
    bool dead = false;
};

// The real game, headless, with the base's static meshes: the unit orders
// with squadrons "blue" and "green" of side 0 and "red" of side 1, in the
// army's unit table and grid, under a state that runs a sequencer.
class UnitOrdersTest : public SharedAppTest {
protected:
    static void SetUpTestSuite()
    {
        SharedAppTest::SetUpTestSuite();
        // A failed assertion in the base only leaves the base's own function, so without this
        // check the set-up would go on with a game that did not start.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(CEngine::instance()->getStaticMeshes()->load("data/base/staticMeshes.xml"));
        // Pushed once for the whole suite; the tests share this state and its sequencer, which is
        // why TearDown clears the sequencer.
        CGame::instance()->getStateStack().push(new CSequencerTestState("orders_test"));
    }
    void SetUp() override
    {
        game = CGame::instance();
        orders = game->getUnitOrders();
        orders->reset();
        // Switching the yaw change on takes the player's input away from the game, so the pointer
        // is remembered here and put back in TearDown, even after a test that stopped halfway.
        playerInput = game->getInputActions();
        red.side = 1;
        for (CSquadron* squadron : {&blue, &green, &red})
            army().addSquadron(squadron->get_name(), squadron);
        // Units must stand within 50 of the origin on x and z to lie inside the grid.
        army().getUnitGrid().init(TPoint(-50, 0, -50), TPoint(50, 0, 50), 10);
        // The input outlives the test, so a button still held from an earlier one would widen or
        // turn the preview here.
        input().actions = TInputActions();
    }
    void TearDown() override
    {
        orders->reset();
        game->setInputActions(playerInput);
        game->getScripter()->clearQueue();
        game->getSequencer()->clear();
        // The army holds plain pointers to squadrons and units that are members of the fixture and
        // die right after this, so it has to let them go now.
        army().clear();
        // The preview's frustum tests count for the whole program.
        resetVisibilityCounters();
    }
    CArmyManager& army() { return *game->getArmyManager(); }
    static IOManager& input() { return *CEngine::instance()->getInput(); }

    // Enters a unit everywhere the orders may look for it: the unit table, the grid and the
    // squadron. Ids count up from 0 in the order of joining, so the third unit of a test is
    // get_unit_by_id(2) in the expected texts.
    COrderedUnit& join(CSquadron& squadron, const TPoint& position, float yaw = 0.0f)
    {
        members.push_back(std::make_unique<COrderedUnit>(&squadron));
        // The reference stays good when later joins make the vector grow, since the vector moves
        // the pointers and not the units.
        COrderedUnit& unit = *members.back();
        unit.set_position(position);
        unit.set_yaw(yaw);
        unit.setNetId(int(members.size()) - 1);
        army().setUnit(unit.get_net_id(), &unit);
        army().getUnitGrid().add(unit);
        squadron.addUnit(&unit);
        squadron.rebuildUnits();
        return unit;
    }
    std::string status() const
    {
        std::ostringstream text;
        orders->writeStatus(text);
        return text.str();
    }
    bool run(const std::string& code) { return game->getScripter()->runString(code, "test"); }
    std::string eval(const std::string& code) { return game->getScripter()->evaluate("return " + code, "test"); }
    std::vector<std::string> queued() const
    {
        std::vector<std::string> codes;
        for (const TQueuedScript& entry : game->getScripter()->getQueue())
            codes.push_back(entry.code);
        return codes;
    }
    // Runs the orders in steps of a sixtieth of a second. The number of steps matters as well as
    // their sum, because a held command button changes the scale by one per step.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            orders->update(1.0f / 60.0f);
    }

    CGame* game = nullptr;
    CUnitOrders* orders = nullptr;
    const TInputActions* playerInput = nullptr;
    CSquadron blue{"blue"}, green{"green"}, red{"red"};
    CSquadron marked{"Hawks & <Doves>"};
    // Declared after the squadrons, so the units are destroyed before the squadrons they point to.
    std::vector<std::unique_ptr<COrderedUnit>> members;
};

const char kStatusEnd[] = "\n</lua_code></unit_orders_status>\n";

} // namespace

TEST_F(UnitOrdersTest, AStoredSquadronLeavesItsOldSlotEmptyAndTheStatusListsOnlyFilledSlots)
{
    join(blue, TPoint(0, 0, 0));
    orders->setSquadronInSlot(0, &blue);
    // A squadron stands in one slot at a time, so storing it again moves it rather than copying
    // it.
    orders->setSquadronInSlot(2, &blue);
    EXPECT_EQ(orders->getSquadronInSlot(0), nullptr);
    EXPECT_EQ(orders->getSquadronInSlot(2), &blue);
    EXPECT_EQ(orders->getSquadronInSlot(-7), nullptr) << "any integer is a slot";
    // A slot is written as two calls, select the squadron and then store the selection. The last
    // call puts back the real selection, here none.
    EXPECT_EQ(status(), std::string("<unit_orders_status><lua_code>") +
                            "\nset_current_squadron( get_squadron(\"blue\") );set_current_squadron_in_slot( 2 );" +
                            "\nset_current_squadron( nil );" + kStatusEnd);
}

TEST_F(UnitOrdersTest, TheStatusRestoresSlotsSelectionAndCommanderThroughLua)
{
    join(blue, TPoint(0, 0, 0));
    join(green, TPoint(5, 0, 0));
    COrderedUnit& captain = join(blue, TPoint(1, 0, 0));
    orders->setSquadronInSlot(-3, &green);
    orders->setSquadronInSlot(4, &blue);
    orders->setCurrentSquadron(&green);
    orders->setCommanderUnit(&captain);
    const std::string saved = status();
    // The slots come in rising order, and restoring them changes the selection on the way. The
    // line with the real selection must therefore follow them, or green's place as current
    // squadron would be lost to blue, the last one stored.
    EXPECT_EQ(saved, std::string("<unit_orders_status><lua_code>") +
                         "\nset_current_squadron( get_squadron(\"green\") );set_current_squadron_in_slot( -3 );" +
                         "\nset_current_squadron( get_squadron(\"blue\") );set_current_squadron_in_slot( 4 );" +
                         "\nset_current_squadron( get_squadron(\"green\") );" +
                         "\nset_current_commander( get_unit_by_id(2) );" + kStatusEnd);

    orders->clear();
    // 10 is the length of the opening tag, so the cut begins with the code itself.
    const size_t begin = saved.find("<lua_code>") + 10;
    ASSERT_TRUE(run(saved.substr(begin, saved.find("</lua_code>") - begin)));
    EXPECT_EQ(orders->getSquadronInSlot(-3), &green);
    EXPECT_EQ(orders->getSquadronInSlot(4), &blue);
    EXPECT_EQ(orders->getCurrentSquadron(), &green);
    EXPECT_EQ(orders->getCommanderUnit(), &captain);
    // Writing the restored state gives the same text again, which also catches a difference the
    // four checks above don't ask about.
    EXPECT_EQ(status(), saved);
}

// Squadron names are the armies file's text and may hold markup.
TEST_F(UnitOrdersTest, SquadronNamesWithMarkupComeBackFromTheStatus)
{
    army().addSquadron(marked.get_name(), &marked);
    join(marked, TPoint(0, 0, 0));
    orders->setSquadronInSlot(1, &marked);
    orders->setCurrentSquadron(&marked);
    const std::string saved = status();

    orders->clear();
    // The saved text goes through the parser here and is not cut out by hand as in the test
    // before, because the name holds characters that have a meaning in the markup. The name Lua
    // looks up must equal the registered one to the letter.
    CLuaCodeParser reader([this](const std::string& code) { EXPECT_TRUE(run(code)) << code; });
    std::istringstream input(saved);
    ASSERT_TRUE(reader.parse(input, "unit_orders_status")) << saved;
    EXPECT_EQ(orders->getSquadronInSlot(1), &marked);
    EXPECT_EQ(orders->getCurrentSquadron(), &marked);
}

// A saved game naming squadrons and units that are gone selects nothing and
// says so; nil and wrong arguments never bring the game down.
TEST_F(UnitOrdersTest, AStatusNamingMissingSquadronsSelectsNothingWithAWarning)
{
    join(blue, TPoint(0, 0, 0));
    orders->setCurrentSquadron(&blue);
    CWarningRecorder warnings;
    // The run succeeds even though nothing is found: a missing squadron or unit reaches the orders
    // as nil, which is a warning and not a script error.
    EXPECT_TRUE(run("set_current_squadron( get_squadron(\"nope\") );set_current_squadron_in_slot( 1 );"
                    "set_current_commander( get_unit_by_id(99) );"));
    EXPECT_TRUE(warnings.any("nope")) << "the missing squadron is reported";
    // Blue was selected before, so this shows that nil clears the selection and does not merely
    // leave it alone.
    EXPECT_EQ(orders->getCurrentSquadron(), nullptr);
    EXPECT_EQ(orders->getSquadronInSlot(1), nullptr);
    EXPECT_EQ(orders->getCommanderUnit(), nullptr);
    EXPECT_TRUE(run("set_current_commander( nil ); active_squadron_of_slot( 1 ); light_current_squadron( true )"));
    // A nil is accepted where a squadron or unit is expected, but a value of the wrong type fails
    // the script, and run reports it by returning false.
    EXPECT_FALSE(run("set_current_squadron( 3 )")) << "no overload takes a number";
    EXPECT_FALSE(run("set_link_point( nil )"));
    EXPECT_EQ(status(), std::string("<unit_orders_status><lua_code>\nset_current_squadron( nil );") + kStatusEnd);
}

TEST_F(UnitOrdersTest, ClearingTheSlotsDropsTheSelectionAndTheCommander)
{
    COrderedUnit& captain = join(blue, TPoint(0, 0, 0));
    orders->setSquadronInSlot(0, &blue);
    orders->setCurrentSquadron(&blue);
    orders->setCommander(&captain);
    ASSERT_TRUE(run("clear_squadrons_in_slots()"));
    EXPECT_EQ(orders->getSquadronInSlot(0), nullptr);
    EXPECT_EQ(orders->getCurrentSquadron(), nullptr);
    EXPECT_EQ(orders->getCommanderUnit(), nullptr);
}

TEST_F(UnitOrdersTest, ANewCommanderOfTheSameSideKeepsSelectionAndSlotsAnotherSideClearsThem)
{
    COrderedUnit& first = join(blue, TPoint(0, 0, 0));
    COrderedUnit& sameSide = join(green, TPoint(2, 0, 0));
    COrderedUnit& otherSide = join(red, TPoint(4, 0, 0));
    const struct {
        CUnitInstance* before;
        CUnitInstance* next;
        bool kept;
    } cases[] = {
        {nullptr, &first, false},
        {&first, &sameSide, true},
        {&first, &otherSide, false},
        {&first, nullptr, false},
    };
    for (const auto& test : cases) {
        // setCommanderUnit puts the starting commander in place without touching slots or
        // selection; setCommander below is the call that applies the side rule. Going from no
        // commander to one, or from one to none, counts as a change of side.
        orders->setCommanderUnit(test.before);
        orders->setSquadronInSlot(1, &blue);
        orders->setCurrentSquadron(&blue);
        orders->setCommander(test.next);
        EXPECT_EQ(orders->getCommanderUnit(), test.next);
        EXPECT_EQ(orders->getCurrentSquadron(), test.kept ? &blue : nullptr) << test.kept;
        EXPECT_EQ(orders->getSquadronInSlot(1), test.kept ? &blue : nullptr) << test.kept;
    }
    orders->setCommanderUnit(&first);
    orders->setSquadronInSlot(1, &blue);
    // Id 2 is the red unit, the third to join. From a blue commander, setCommander would have
    // emptied the slot here.
    ASSERT_TRUE(run("set_current_commander( get_unit_by_id(2) )"));
    EXPECT_EQ(orders->getCommanderUnit(), &otherSide) << "the script's commander skips the side rule";
    EXPECT_EQ(orders->getSquadronInSlot(1), &blue);
}

// Each living unit of a new selection wears the selection mark for two
// seconds; a squadron without living units is not selected.
TEST_F(UnitOrdersTest, SelectingMarksTheLivingUnitsForTwoSecondsAndFacesThePreviewTheirWay)
{
    COrderedUnit& east = join(blue, TPoint(0, 0, 0), PI_F / 2);
    COrderedUnit& alsoEast = join(blue, TPoint(2, 0, 0), PI_F / 2);
    COrderedUnit& fallen = join(blue, TPoint(4, 0, 0), 0.0f);
    fallen.dead = true;
    // The squadron learns of the death only through the rebuild; before it, the fallen unit would
    // still count among the living.
    blue.rebuildUnits();
    COrderedUnit& lost = join(red, TPoint(8, 0, 0));
    lost.dead = true;
    red.rebuildUnits();

    orders->setCurrentSquadron(&red);
    EXPECT_EQ(orders->getCurrentSquadron(), nullptr) << "no living units: ignored";
    orders->setCurrentSquadron(&blue);
    ASSERT_EQ(orders->getCurrentSquadron(), &blue);
    // The preview takes the mean facing of the living. The fallen unit faces 0, so counting it
    // would pull the result away from a quarter turn.
    EXPECT_NEAR(orders->getFormationYaw(), PI_F / 2, 1e-4f);
    CSequencer& sequencer = *game->getSequencer();
    // The marks are put on and taken off by the sequencer, so they are looked for after it has
    // run.
    sequencer.update(0.1f);
    EXPECT_EQ(east.getSelectionIndicator(), CUnitOrders::kSelectionMark);
    EXPECT_EQ(alsoEast.getSelectionIndicator(), CUnitOrders::kSelectionMark);
    EXPECT_EQ(fallen.getSelectionIndicator(), 0);
    // Together with the first step 2.1 seconds have passed, just over the two the mark lasts.
    sequencer.update(2.0f);
    EXPECT_EQ(east.getSelectionIndicator(), 0) << "the mark lasts two seconds";

    ASSERT_TRUE(run("set_current_squadron( nil )"));
    EXPECT_EQ(eval("tostring( get_current_squadron() )"), "nil");
}

// The preview fades in and out over a second; a new selection starts the
// shown preview's fade again from nothing instead of leaving it invisible.
TEST_F(UnitOrdersTest, ThePreviewFadesAndANewSelectionFadesItInAgain)
{
    join(blue, TPoint(0, 0, 0));
    join(green, TPoint(5, 0, 0));
    orders->setCurrentSquadron(&blue);
    ASSERT_TRUE(run("enable_formations_preview( true )"));
    orders->update(0.5f);
    EXPECT_FLOAT_EQ(orders->getPreviewAlpha(), 0.5f);
    // 0.5 + 0.6 would be 1.1; the fade stops at 1 and the state changes from fading to shown.
    orders->update(0.6f);
    EXPECT_EQ(orders->getPreviewState(), CUnitOrders::PREVIEW_SHOWN);
    EXPECT_FLOAT_EQ(orders->getPreviewAlpha(), 1.0f);

    orders->setCurrentSquadron(&green);
    EXPECT_FLOAT_EQ(orders->getPreviewAlpha(), 0.0f);
    orders->update(0.25f);
    EXPECT_FLOAT_EQ(orders->getPreviewAlpha(), 0.25f) << "fading in again";

    orders->enablePreview(false);
    orders->update(0.2f);
    // Hiding starts from the alpha reached so far, 0.25 - 0.2 = 0.05, and not from full. The next
    // step would pass below 0, so it stops there and the preview counts as hidden.
    EXPECT_FLOAT_EQ(orders->getPreviewAlpha(), 0.05f);
    orders->update(0.2f);
    EXPECT_EQ(orders->getPreviewState(), CUnitOrders::PREVIEW_HIDDEN);
    EXPECT_FLOAT_EQ(orders->getPreviewAlpha(), 0.0f);
}

// With the yaw change on, the look axis turns the preview 5 degrees a unit
// and each frame of "command1" widens it by one, up to 7; the player's unit
// gets no input meanwhile.
TEST_F(UnitOrdersTest, HoldingCommand1TenFramesWidensThePreviewToSevenOnlyWithTheYawChange)
{
    EXPECT_EQ(eval("get_current_scale_formation()"), "1");
    TInputActions& actions = input().actions;
    actions.buttons[SLOT_COMMAND1].down = 1;
    actions.lookX = 2.0f;
    // The button is held and the axis is turned, yet neither has an effect before the yaw change
    // is on, so the ten frames below start from scale 1 and yaw 0.
    frames(3);
    EXPECT_EQ(orders->getFormationScale(), 1.0f) << "the yaw change is off";
    EXPECT_EQ(orders->getFormationYaw(), 0.0f);

    ASSERT_TRUE(run("enable_change_yaw_formation( true )"));
    // With no input the player's unit stands still while the same axis and buttons steer the
    // preview.
    EXPECT_EQ(game->getPlayerInput(), nullptr);
    frames(10);
    EXPECT_EQ(orders->getFormationScale(), 7.0f);
    // Ten frames at 2 units of 5 degrees make 100 degrees, or 1.745 radians. The turn goes by
    // frames and not by time. The scale would reach 1 + 10 = 11 and is held at 7.
    EXPECT_NEAR(orders->getFormationYaw(), wrap_angle(10 * 2.0f * 5.0f * PI_F / 180.0f), 1e-4f);
    EXPECT_EQ(eval("get_current_scale_formation()"), "7");

    actions.buttons[SLOT_COMMAND1].down = 0;
    actions.buttons[SLOT_COMMAND2].down = 1;
    actions.lookX = 0.0f;
    // Command2 narrows by one a frame: 7 - 2 = 5. Ten more frames would go far below 1, where the
    // scale stops.
    frames(2);
    EXPECT_EQ(orders->getFormationScale(), 5.0f);
    frames(10);
    EXPECT_EQ(orders->getFormationScale(), 1.0f);

    ASSERT_TRUE(run("enable_change_yaw_formation( false ); set_current_yaw_formation( 1.5 )"));
    EXPECT_EQ(game->getPlayerInput(), &input().actions);
    EXPECT_EQ(eval("get_current_yaw_formation()"), "1.5");
}

TEST_F(UnitOrdersTest, TheLinkPointFollowsTheSquadronsDestinationWhenAsked)
{
    join(blue, TPoint(0, 0, 0));
    blue.setDestinationTracker(std::make_unique<CPointDestination>(TPoint(12, 0, -3)));
    orders->setCurrentSquadron(&blue);
    ASSERT_TRUE(run("set_link_point( TPoint(1, 2, 3) )"));
    // A frame passes with the squadron's destination already set, to show that the link point
    // stays as given until following is switched on.
    frames(1);
    EXPECT_EQ(orders->getLinkPoint().x, 1.0f);
    ASSERT_TRUE(run("enable_get_link_point_from_squadron( true )"));
    frames(1);
    EXPECT_EQ(orders->getLinkPoint().x, 12.0f);
    EXPECT_EQ(orders->getLinkPoint().z, -3.0f);
}

// The preview shows where the formator would place each living unit at the
// preview's scale, and leaves the squadron's own scale as it was.
TEST_F(UnitOrdersTest, ThePreviewPlacesTheUnitsAtThePreviewScaleAndRestoresTheSquadrons)
{
    join(blue, TPoint(0, 0, 0));
    COrderedUnit& last = join(blue, TPoint(1, 0, 0));
    join(blue, TPoint(2, 0, 0)).dead = true;
    blue.rebuildUnits();
    blue.set_formator(std::make_unique<CCircleFormator>(1.0f));
    orders->setMarkerMesh("cursor_1");
    orders->setCurrentSquadron(&blue);
    orders->setLinkPoint(TPoint(10, 0, 10));
    orders->setFormationYaw(0.5f);
    orders->enableYawChange(true);
    input().actions.buttons[SLOT_COMMAND1].down = 1;
    // Two frames widen the preview from 1 to 3. The look axis is still 0 from SetUp, so the yaw of
    // 0.5 set above is not turned.
    frames(2);
    // Released before the next update, which would otherwise widen the preview once more to 4.
    input().actions.buttons[SLOT_COMMAND1].down = 0;
    orders->enablePreview(true);
    // Longer than the one second fade, so the preview is fully shown when it is rendered.
    orders->update(2.0f);
    ASSERT_EQ(orders->getFormationScale(), 3.0f);
    orders->startScan(CUnitOrders::NOBODY);

    CCircleFormator reference(3.0f);
    // The dead third unit is left out, so the reference spreads two units just as the preview
    // should.
    reference.setLivingCount(blue.get_alive_units_count());
    TDestination expected;
    reference.place(TPoint(10, 0, 10), 0.5f, expected, last.getPlaceIndex());
    orders->render(*CEngine::instance()->getRenderContext());
    // One mesh serves all the markers and is moved from unit to unit, so after rendering it stands
    // where the last living unit was drawn. That is why the reference places that unit.
    const TPoint shown = orders->getMarkerMesh()->get_position();
    EXPECT_NEAR(shown.x, expected.loc.x, 1e-4f);
    EXPECT_NEAR(shown.z, expected.loc.z, 1e-4f);
    // The squadron's own formator is lent to the preview at scale 3 and must come back at 1, or
    // the real units would spread out too.
    EXPECT_EQ(blue.getFormator()->getScale(), 1.0f);
    EXPECT_NE(orders->getArrowMesh(), nullptr) << "looked up by the first scan";
}

// Without a reach and without ground under the view, the scan looks far
// ahead along it, never behind the player.
TEST_F(UnitOrdersTest, AnUnlimitedScanThatMeetsNoGroundLooksFarAhead)
{
    COrderedUnit& player = join(blue, TPoint(0, 0, 0));
    CCamera camera;
    camera.setProjection(1.0f, 1.33f, 0.5f, 500.0f);
    // The view runs level at height 2, so it never comes down to the ground.
    camera.lookAt(TPoint(0, 2, -10), TPoint(0, 2, 10));
    orders->startScan(CUnitOrders::NOBODY);
    orders->pick(camera, player);
    EXPECT_GT(orders->getGroundPoint().z, 100.0f);
}

TEST_F(UnitOrdersTest, TheScanCallTextNamesTheGroundPointAndTheTargetOrNil)
{
    COrderedUnit& player = join(blue, TPoint(0, 0, 0));
    COrderedUnit& raider = join(red, TPoint(10, 0, 0));
    orders->startScan(CUnitOrders::ENEMIES);
    // The line starts 1 in front of the player, whose radius is 0.5, so it can't meet the player's
    // own body.
    orders->chooseTarget(TPoint(1, 0, 0), TPoint(20, 0, 0), player, army().getUnitGrid());
    ASSERT_EQ(orders->getTarget(), &raider);
    EXPECT_EQ(orders->buildScanCall("on_target"), "on_target( TPoint(20,0,0), get_unit_by_id(1) )");
    // This line passes the raider at a distance of 5, and the target found before has to be
    // dropped.
    orders->chooseTarget(TPoint(1, 0, 5), TPoint(20, 0, 5), player, army().getUnitGrid());
    EXPECT_EQ(orders->buildScanCall("on_target"), "on_target( TPoint(20,0,5), nil )");
}

// Ending the scan queues the callback once with the scan's result, forgets
// the callback and switches the action icons on again.
TEST_F(UnitOrdersTest, EndingTheScanQueuesItsCallbackOnce)
{
    COrderedUnit& player = join(blue, TPoint(0, 0, 0));
    COrderedUnit& raider = join(red, TPoint(10, 0, 0));
    // The icons are switched off after the scan has begun, so that finding them on later is the
    // work of endScan.
    ASSERT_TRUE(run("start_scan_units( CUnitOrders.ENEMIES, false, 'default', 'on_target' ); "
                    "enable_action_icons( false )"));
    EXPECT_TRUE(orders->isScanning());
    EXPECT_EQ(orders->getIconSuffix(), "default");
    EXPECT_FALSE(orders->areActionIconsEnabled());
    orders->chooseTarget(TPoint(1, 0, 0), TPoint(20, 0, 0), player, army().getUnitGrid());
    EXPECT_EQ(orders->endScan(), &raider);
    EXPECT_FALSE(orders->isScanning());
    EXPECT_EQ(raider.getSelectionIndicator(), 0) << "the target's highlight goes with the scan";
    EXPECT_TRUE(orders->areActionIconsEnabled());
    EXPECT_EQ(orders->getScanCallback(), "");
    // The callback was forgotten by the first call, so ending again leaves the queue with its
    // single entry.
    orders->endScan();
    EXPECT_EQ(queued(), std::vector<std::string>{"on_target( TPoint(20,0,0), get_unit_by_id(1) )"});

    game->getScripter()->clearQueue();
    ASSERT_TRUE(run("start_scan_units( CUnitOrders.NOBODY, true, '', '' )"));
    EXPECT_TRUE(orders->isOwnUnitsOnly());
    // The line is the one that met the raider before, so the filter alone makes the difference.
    orders->chooseTarget(TPoint(1, 0, 0), TPoint(20, 0, 0), player, army().getUnitGrid());
    EXPECT_EQ(orders->getTarget(), nullptr) << "NOBODY picks only a ground point";
    orders->endScan();
    EXPECT_TRUE(queued().empty()) << "no callback, nothing queued";
}

TEST_F(UnitOrdersTest, TheLuaTableAndFunctionsReachTheOrders)
{
    // Joined into one string, the four values are checked with their order; the filter numbers
    // seen by scripts must not shift.
    EXPECT_EQ(eval("CUnitOrders.ENEMIES .. CUnitOrders.ALLIES .. CUnitOrders.ENEMIES_AND_ALLIES .. CUnitOrders.NOBODY"),
              "0123");
    COrderedUnit& soldier = join(blue, TPoint(0, 0, 0));
    COrderedUnit& fallen = join(green, TPoint(4, 0, 0));
    // set_current_squadron_in_slot stores whatever is selected at that moment, so the selection
    // has to come first.
    ASSERT_TRUE(run("set_current_squadron( get_squadron('blue') ) set_current_squadron_in_slot( 3 ) "
                    "light_current_squadron( true ) change_scan_filter( CUnitOrders.ALLIES )"));
    EXPECT_EQ(eval("get_squadron_in_slot( 3 ):get_name()"), "blue");
    EXPECT_EQ(eval("tostring( get_squadron_in_slot( 4 ) )"), "nil");
    EXPECT_EQ(soldier.getSelectionIndicator(), CUnitOrders::kSquadronLight);
    EXPECT_EQ(orders->getFilter(), CUnitOrders::ALLIES);
    ASSERT_TRUE(run("light_current_squadron( false )"));
    EXPECT_EQ(soldier.getSelectionIndicator(), 0);

    // A slot whose squadron has lost its units selects nothing.
    ASSERT_TRUE(run("set_current_squadron( get_squadron('green') ) set_current_squadron_in_slot( 5 ) "
                    "set_current_squadron( get_squadron('blue') )"));
    fallen.dead = true;
    green.rebuildUnits();
    // Slot 5 still holds green, but a squadron without living units can't be selected, so blue
    // stays current.
    ASSERT_TRUE(run("active_squadron_of_slot( 5 )"));
    EXPECT_EQ(eval("get_current_squadron():get_name()"), "blue");
    ASSERT_TRUE(run("active_squadron_of_slot( 3 ) set_current_squadron( nil ) set_current_squadron_in_slot( 3 )"));
    EXPECT_EQ(eval("tostring( get_squadron_in_slot( 3 ) )"), "nil") << "no current squadron empties the slot";
}

// The orders hold squadrons, the commander and the scan's target without
// owning them: once the game deletes one it reads as none, and neither the
// status nor the end of the scan reaches the dead object.
TEST_F(UnitOrdersTest, ASquadronOrUnitTheGameDeletesReadsAsNone)
{
    COrderedUnit& player = join(blue, TPoint(0, 0, 0));
    auto doomed = std::make_unique<CSquadron>("doomed");
    doomed->side = 1;
    army().addSquadron("doomed", doomed.get());
    // Made by hand and not with join, since join hands the unit to the fixture and this test has
    // to delete it halfway.
    auto raider = std::make_unique<COrderedUnit>(doomed.get());
    raider->set_position(TPoint(10, 0, 0));
    army().getUnitGrid().add(*raider);
    doomed->addUnit(raider.get());
    doomed->rebuildUnits();
    orders->setSquadronInSlot(1, doomed.get());
    orders->setCurrentSquadron(doomed.get());
    orders->setCommanderUnit(raider.get());
    orders->setScanCallback("on_target");
    orders->startScan(CUnitOrders::ENEMIES);
    orders->chooseTarget(TPoint(1, 0, 0), TPoint(20, 0, 0), player, army().getUnitGrid());
    ASSERT_EQ(orders->getTarget(), raider.get());

    // The grid and the army keep plain pointers, so both are told before the objects die. The unit
    // goes before its squadron, to which it points.
    army().getUnitGrid().remove(*raider);
    army().removeSquadron("doomed");
    raider.reset();
    doomed.reset();
    EXPECT_EQ(orders->getSquadronInSlot(1), nullptr);
    EXPECT_EQ(orders->getCurrentSquadron(), nullptr);
    EXPECT_EQ(orders->getCommanderUnit(), nullptr);
    EXPECT_EQ(status(), std::string("<unit_orders_status><lua_code>\nset_current_squadron( nil );") + kStatusEnd);
    EXPECT_EQ(orders->endScan(), nullptr);
    // The callback still comes, with the ground point kept from the scan and nil for the lost
    // target.
    EXPECT_EQ(queued(), std::vector<std::string>{"on_target( TPoint(20,0,0), nil )"});
}

// Over the scan's target the icon of the suffix is drawn: the enemy picture
// over an enemy of the player's unit, the friend picture over a friend, none
// while the icons are off or without a target.
TEST_F(UnitOrdersTest, TheActionIconIsTheEnemyOrFriendPictureOfTheSuffix)
{
    COrderedUnit& player = join(blue, TPoint(0, 0, 0));
    join(red, TPoint(10, 0, 0));
    join(green, TPoint(10, 0, 5));
    CNetSession& session = *game->getSession();
    const int ownUser = session.getOwnUserId();
    // The player's unit is found through the session, from the own user id to the player entry and
    // its unit id. Without it there would be no side to tell enemy from friend.
    session.setOwnUserId(0);
    TNetPlayer me;
    me.userId = 0;
    me.unitId = player.get_net_id();
    session.addPlayer(me);
    CTextureManager& textures = *CEngine::instance()->getTextures();
    std::string enemyIcon = "on_enemy_preview_icon_test", friendIcon = "on_friend_preview_icon_test";
    // The pictures are entered under the names the suffix icon_test leads to, but not loaded yet.
    // A picture that becomes loaded has therefore been drawn, which is how a headless test can
    // tell.
    CTexture* enemyPicture = textures.addTexture(enemyIcon, "data/textures/orders/on_enemy_preview_default.tga", false);
    CTexture* friendPicture = textures.addTexture(friendIcon, "data/textures/orders/on_friend_preview_default.tga", false);
    TRenderContext& context = *CEngine::instance()->getRenderContext();
    ASSERT_NE(context.camera, nullptr);

    ASSERT_TRUE(run("start_scan_units( CUnitOrders.ENEMIES_AND_ALLIES, false, 'icon_test', '' )"));
    // The line runs along x at the z of its end point: z 0 meets the red unit, z 5 the green one,
    // which is on the player's side.
    const auto iconOver = [&](const TPoint& end) {
        orders->chooseTarget(TPoint(1, 0, end.z), end, player, army().getUnitGrid());
        orders->renderActionIcon(context);
    };
    ASSERT_TRUE(run("enable_action_icons( false )"));
    iconOver(TPoint(20, 0, 0));
    EXPECT_FALSE(enemyPicture->isLoaded()) << "the icons are off";
    ASSERT_TRUE(run("enable_action_icons( true )"));
    iconOver(TPoint(20, 0, 0));
    EXPECT_TRUE(enemyPicture->isLoaded());
    // Checked before the friend is aimed at, since a picture stays loaded and could no longer show
    // which call drew it.
    EXPECT_FALSE(friendPicture->isLoaded());
    iconOver(TPoint(20, 0, 5));
    EXPECT_TRUE(friendPicture->isLoaded());

    // The session belongs to the game and outlives the test, so the added player and the user id
    // are taken back.
    session.removePlayer(0);
    session.setOwnUserId(ownUser);
}

// The playing state hands both indicators the "cursor_1" mesh whenever it is
// back on top, and its own indicator lets the mesh go when it is left.
TEST_F(UnitOrdersTest, ThePlayingStateGivesTheIndicatorsTheirMeshAndTakesItsOwnBack)
{
    CPlayingState playing("data/Levels/demo/", "");
    playing.enter(false);
    ASSERT_NE(orders->getMarkerMesh(), nullptr);
    EXPECT_EQ(orders->getMarkerMesh()->get_core_name(), "cursor_1");
    ASSERT_NE(playing.getTargetIndicator().getMarkerMesh(), nullptr);
    // Leaving takes the mesh from the state's own indicator; the next line asks about that one and
    // not about the orders' marker.
    playing.leave(false);
    EXPECT_EQ(playing.getTargetIndicator().getMarkerMesh(), nullptr);
}
