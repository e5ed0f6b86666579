/*
 * These tests write the state of units, squadrons and the whole game as XML, read it back and
 * compare the two. The fixture loads models, props and templates before the armies, whose units
 * are built on them. A unit's element has two halves: fieldsOf() gathers its attributes from the
 * status table and contentOf() its inner elements, and readUnitStatus() joins such halves and
 * parses them through the army manager. Tests usually save a state, disturb the unit, read the
 * state back and check what returned. Reading may replace the units, so they are looked up by id
 * again where that matters.
 */
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLClass.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/behaviour/UnitDirector.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/BowController.h"
#include "game/orders/Formator.h"
#include "game/behaviour/SwordController.h"
#include "game/behaviour/UnarmedController.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/trackers/FixedLocTracker.h"
#include "harness/AppHarness.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"

namespace {

// Two soldiers of Tarnwick's guard and an archer of the raiders' bows.
const char kArmies[] = R"(<armies units_count="3">
<army name="Tarnwick" army_def="tarnwick"><squadron name="guard">
<unit core="soldier" position="10 0 10" yaw="0.5" net_id="0"/>
<unit core="soldier" position="12 0 10" yaw="0.5" net_id="1"/>
</squadron></army>
<army name="Raiders" army_def="raiders"><squadron name="bows">
<unit core="archer" position="20 0 20" yaw="-1" net_id="2"/>
</squadron></army>
</armies>)";

const char kProps[] = "<props><one_hand name=\"sword\"/><shield name=\"shield\"/><spear name=\"spear\"/>"
                      "<long_distance name=\"bow\" projectile=\"arrow\"/><projectile name=\"arrow\"/></props>";

// The game's army manager with the game's characters, props and unit
// templates, and the three units of kArmies on a unit grid.
class UnitStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use units 0
        // to 2 without checking them first.
        ASSERT_TRUE(harness.start());
        game = CGame::instance();
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
        army = game->getArmyManager();
        std::istringstream props(kProps);
        ASSERT_TRUE(game->getPropManager()->parse(props, "props"));
        ASSERT_TRUE(army->parseFile("data/units/templates.xml"));
        // The grid is laid out before the armies are parsed. It spans 0 to 100 on x and z, which
        // takes in the starting places at 10, 12 and 20.
        army->getUnitGrid().init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
        ASSERT_TRUE(parse(kArmies));
        ASSERT_NE(unit(2), nullptr);
    }
    void TearDown() override { army->unload(); }

    bool parse(const std::string& text)
    {
        std::istringstream stream(text);
        return army->parse(stream, "test status");
    }
    CUnitInstance* unit(int id) const { return army->getUnit(id); }
    // The unit's "unit_status" attributes as the army manager writes them.
    static CXMLAttributes fieldsOf(const CUnitInstance& unit)
    {
        CXMLAttributes attributes;
        // The rows come from the unit's own table, so a row added there reaches these helpers
        // without a change here.
        for (const auto& row : CUnitInstance::getStatusTable().getRows())
            row->write(attributes, unit);
        return attributes;
    }
    static std::string field(const CUnitInstance& unit, const std::string& name)
    {
        const CXMLAttributes fields = fieldsOf(unit);
        const std::string* text = fields.findText(name);
        // An absent attribute gives a marker of its own, so it can't be mistaken for one written
        // with an empty text.
        return text ? *text : "<missing>";
    }
    // Reads one unit_status element with those attributes and the content.
    bool readUnitStatus(const CXMLAttributes& attributes, const std::string& content = "")
    {
        // The unit that receives the status is chosen by the "id" among the attributes, not by the
        // caller. Attributes taken from unit 0 therefore go back to unit 0 unless the test changes
        // the id.
        std::ostringstream text;
        text << "<units_status>\n";
        attributes.writeOpenTag(text, "unit_status");
        text << content;
        attributes.writeCloseTag(text, "unit_status");
        text << "</units_status>\n";
        return parse(text.str());
    }
    // Gives what stands inside the unit_status element: the Lua block, then the weapon
    // controllers, then the model state. The attributes are not part of it and come from
    // fieldsOf().
    static std::string contentOf(const CUnitInstance& unit)
    {
        std::ostringstream text;
        unit.writeStatus(text);
        return text.str();
    }
    static std::string luaBlockOf(const CUnitInstance& unit)
    {
        const std::string content = contentOf(unit);
        const size_t start = content.find("<lua_code>\n");
        const size_t end = content.find("</lua_code>\n");
        if (start == std::string::npos || end == std::string::npos)
            return "<none>";
        // The 12 is the length of the closing tag with its line break, so the block is returned
        // with both tags and can be compared as a whole.
        return content.substr(start, end + 12 - start);
    }
    std::string gameStatus()
    {
        std::ostringstream out;
        game->writeGameStatus(out, false);
        return out.str();
    }
    bool readGameStatus(const std::string& text)
    {
        std::istringstream in(text);
        return game->loadGameStatus(in);
    }

    CAppHarness harness;
    // Both pointers are borrowed: the game comes from its singleton and the army manager from the
    // game, so the fixture unloads the army but deletes neither.
    CGame* game = nullptr;
    CArmyManager* army = nullptr;
};

TEST_F(UnitStatusTest, EveryFieldOfTheTableIsRestoredAndWrittenAgain)
{
    // The comparison is made on text, so a case must be spelled as the writer spells it: the
    // position has six decimals, while plain numbers have no trailing zeros. A value must also
    // differ from the one the fresh unit 0 has, or the case would prove nothing.
    const struct {
        const char* attribute;
        const char* text;
    } cases[] = {
        {"remaining_time_to_think", "2.5"},
        {"id", "1"},
        {"squadron_id", "7"},
        {"squadron_name", "bows"},
        {"enemy_id", "2"},
        {"enabled", "0"},
        {"visual_state", "3"},
        {"frozen_time", "0.25"},
        {"attacking", "1"},
        {"observer", "1"},
        {"died", "1"},
        {"is_dying", "1"},
        {"neutral", "1"},
        {"in_valhalla", "1"},
        {"need_to_move", "1"},
        {"defending", "1"},
        {"is_waiting_on_destination", "1"},
        {"attackers_count", "3"},
        {"observers_count", "2"},
        {"preferred_action_id", "4"},
        {"rotation_speed", "6.5"},
        {"translation_speed", "4.25"},
        {"translation_speed_factor", "1.5"},
        {"previous_translation_speed", "0.75"},
        {"desired_translation_speed", "3"},
        {"is_visible_to_enemies", "0"},
        {"vision_depth", "33"},
        {"vision_aperture", "45"},
        {"full_perception_radius", "7"},
        {"full_perception_radius_in_combat", "60"},
        {"throw_event_when_dies", "1"},
        {"time_idle", "9.5"},
        {"last_collisionable_name", "mill pond"},
        {"position", "12.500000 3.250000 -7.125000"},
        {"yaw", "1.25"},
        {"visible", "0"},
    };
    std::vector<std::string> covered;
    for (const auto& row : CUnitInstance::getStatusTable().getRows())
        covered.push_back(row->attributeName());
    ASSERT_EQ(covered.size(), std::size(cases)) << "every row has its case";
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.attribute);
        // Equal counts alone would still pass if one row had no case and one case had no row; the
        // lookup by name rules that out.
        EXPECT_NE(std::find(covered.begin(), covered.end(), entry.attribute), covered.end());
        // The armies are parsed anew so that a case does not start from the field changed by the
        // one before it.
        ASSERT_TRUE(parse(kArmies));
        CXMLAttributes status = fieldsOf(*unit(0));
        EXPECT_NE(*status.findText(entry.attribute), entry.text) << "the case changes the field";
        status.setString(entry.attribute, entry.text);
        ASSERT_TRUE(readUnitStatus(status));
        // The status names its own receiver. In the "id" case the text is "1", so unit 1 takes
        // over the fields saved from unit 0 and is the one to look at; the other cases come back
        // to unit 0.
        const int restored = status.getInt("id", -1);
        EXPECT_EQ(field(*unit(restored), entry.attribute), entry.text);
    }
}

TEST_F(UnitStatusTest, ReadingAUnitMovesItsPreviousPositionAlongAndHandsItsEnemyOnWithoutCounting)
{
    // The soldier starts at 10 0 10 and is put at 30 1 40. Previous position and bounding sphere
    // are not attributes of the status, so they have to follow from the position when it is read.
    CXMLAttributes status = fieldsOf(*unit(0));
    status.setString("position", "30 1 40");
    status.setInt("enemy_id", 2);
    status.setInt("attackers_count", 0);
    // Taken before the read, so that equality afterwards shows that gaining the soldier as an
    // attacker did not raise the archer's count. A full status carries that count in the archer's
    // own element, and counting here too would add the soldier twice.
    const std::string archerAttackers = field(*unit(2), "attackers_count");
    ASSERT_TRUE(readUnitStatus(status));
    EXPECT_FLOAT_EQ(unit(0)->getPreviousPosition().x, 30.0f) << "no step from where it stood before";
    EXPECT_FLOAT_EQ(unit(0)->getBoundingSphere().centre().z, 40.0f);
    EXPECT_EQ(unit(0)->getEnemy(), unit(2));
    EXPECT_EQ(field(*unit(2), "attackers_count"), archerAttackers) << "the counts come with their own fields";
}

TEST_F(UnitStatusTest, ALoadedGameFindsTheSquadronOfAUnitWithAnEnemyInCombatAgain)
{
    CSquadron* guard = army->findSquadron("guard");
    ASSERT_NE(guard, nullptr);
    // Two clearly different radii show which one is in use: 10 at rest, 40 in combat.
    guard->set_full_perception_radius(10.0f);
    guard->set_full_perception_radius_in_combat(40.0f);
    // Just one soldier gets an enemy. The squadron takes the enemy's squadron from it, and unit 1,
    // which has no enemy of its own, then perceives at 40 as well.
    unit(0)->setEnemy(unit(2));
    ASSERT_EQ(guard->getEnemySquadron(), army->findSquadron("bows"));
    ASSERT_FLOAT_EQ(unit(1)->getPerceptionRadius(), 40.0f);

    // The status brings the armies back afresh.
    ASSERT_TRUE(readGameStatus(gameStatus()));
    // The squadron is looked up again because the pointer from before the load may refer to one
    // that has been replaced.
    guard = army->findSquadron("guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(unit(0)->getEnemy(), unit(2));
    EXPECT_EQ(guard->getEnemySquadron(), army->findSquadron("bows"));
    EXPECT_FLOAT_EQ(unit(0)->getPerceptionRadius(), 40.0f);
    EXPECT_FLOAT_EQ(unit(1)->getPerceptionRadius(), 40.0f) << "the whole squadron perceives as in combat";
}

TEST_F(UnitStatusTest, AUnitReadAsDisabledLeavesTheUnitGridAndOneReadInValhallaIsQueuedThere)
{
    // Makes sure the unit is on the grid to begin with, as the check after the read would
    // otherwise pass without anything having been removed.
    ASSERT_TRUE(unit(0)->getGridRecord().registered);
    CXMLAttributes disabled = fieldsOf(*unit(0));
    disabled.setBool("enabled", false);
    ASSERT_TRUE(readUnitStatus(disabled));
    EXPECT_FALSE(unit(0)->getGridRecord().registered);

    // The unit is described as dead, disabled and in valhalla together. The army manager's queue
    // and the unit's own flag are checked separately, since a unit that had the flag but was
    // missing from the queue would be in two states at once.
    CXMLAttributes fallen = fieldsOf(*unit(1));
    fallen.setBool("died", true);
    fallen.setBool("enabled", false);
    fallen.setBool("in_valhalla", true);
    ASSERT_TRUE(readUnitStatus(fallen));
    EXPECT_TRUE(army->isInValhalla(unit(1)));
    EXPECT_TRUE(unit(1)->is_in_valhalla());
    EXPECT_FALSE(unit(1)->getGridRecord().registered);
}

TEST_F(UnitStatusTest, TheLuaBlockHasFourStatementsWithoutTrackersAndSixWithBothDestinationTrackerFirst)
{
    CUnitInstance& soldier = *unit(0);
    // With both trackers cleared, the block holds the director, the behaviour and the weapon set,
    // and no line for a missing tracker. The whole text is compared, so order and spacing count
    // too.
    soldier.set_destination_tracker(nullptr);
    soldier.set_tracker(nullptr);
    const std::string behaviour = std::to_string(CBehaviour::ON_DESTINATION);
    const std::string set = std::to_string(soldier.getStats()->currentWeaponSet);
    EXPECT_EQ(luaBlockOf(soldier), "<lua_code>\n"
                                   "net_install_director( get_unit_by_id( 0 ), 1 );\n"
                                   "get_unit_by_id( 0 ):change_to_behaviour( " + behaviour + " );\n"
                                   "get_unit_by_id( 0 ):equip_weapon_set( " + set + " );\n"
                                   "</lua_code>\n");

    auto destination = std::make_unique<CPointDestination>(TPoint(1, 2, 3), 0.5f);
    // The tracker's code is taken before the move, since the pointer is empty once the unit owns
    // the tracker.
    const std::string destinationCode = destination->getLuaCode();
    soldier.set_destination_tracker(std::move(destination));
    auto tracker = std::make_unique<CFixedLocTracker>(TPoint(4, 5, 6));
    const std::string trackerCode = tracker->getLuaCode();
    soldier.set_tracker(std::move(tracker));
    // The tracker lines go between the behaviour and the weapon set, the destination tracker
    // first. Equipping stays the last statement in both forms of the block.
    EXPECT_EQ(luaBlockOf(soldier), "<lua_code>\n"
                                   "net_install_director( get_unit_by_id( 0 ), 1 );\n"
                                   "get_unit_by_id( 0 ):change_to_behaviour( " + behaviour + " );\n"
                                   "get_unit_by_id( 0 ):set_destination_tracker( " + destinationCode + " );\n"
                                   "get_unit_by_id( 0 ):set_tracker( " + trackerCode + " );\n"
                                   "get_unit_by_id( 0 ):equip_weapon_set( " + set + " );\n"
                                   "</lua_code>\n");
}

// The names in the unit's three hand slots, "" for an empty one.
std::vector<std::string> hands(CUnitInstance& unit)
{
    std::vector<std::string> names;
    for (int slot = 0; slot < CUnitStats::kSlots; ++slot) {
        // Props are compared by name and not by address, so a bow taken up anew counts as the same
        // as the one held before.
        const CProp* held = unit.getStats()->getHeldProp(slot);
        names.push_back(held ? held->name : "");
    }
    return names;
}

TEST_F(UnitStatusTest, ReadingTheContentInstallsTheDirectorAndTrackersAndReequipsTheSavedWeaponSet)
{
    CUnitInstance& archer = *unit(2);
    ASSERT_EQ(archer.getStats()->currentWeaponSet, CCoreUnit::LONG_WEAPON_SET);
    // What the hands hold on the long set is kept as the measure for the end of the test, after
    // making sure that the bow is among it.
    const std::vector<std::string> bowHands = hands(archer);
    ASSERT_NE(std::find(bowHands.begin(), bowHands.end(), "bow"), bowHands.end());
    archer.set_director(CUnitDirector::SLAVE);
    archer.set_destination_tracker(std::make_unique<CPointDestination>(TPoint(7, 0, 8), 1.0f));
    // Attributes and content are both saved while director, tracker and weapons are still in
    // place; the lines below then undo these three, so that whatever returns must have come from
    // the status.
    const CXMLAttributes fields = fieldsOf(archer);
    const std::string content = contentOf(archer);

    // Still on the long set, with empty hands: only a set taken up anew fills them.
    archer.getStats()->unequipAll(game->getPropManager());
    archer.set_director(CUnitDirector::IDLE);
    archer.set_destination_tracker(nullptr);
    // The recorder starts just before the read, so the warnings checked at the end are those of
    // reading and of what follows it.
    CWarningRecorder warnings;
    ASSERT_TRUE(readUnitStatus(fields, content));
    EXPECT_EQ(archer.getStats()->currentWeaponSet, CCoreUnit::LONG_WEAPON_SET);
    EXPECT_EQ(hands(archer), bowHands) << "the statistics leave no set equipped, so the Lua block takes it up again";
    EXPECT_EQ(archer.getDirectorType(), CUnitDirector::SLAVE);
    ASSERT_NE(archer.getDestinationTracker(), nullptr);
    EXPECT_FLOAT_EQ(archer.getDestinationTracker()->getPosition().z, 8.0f);
    // Writing the unit once more gives the same text, which covers the parts of the content that
    // the checks above don't name.
    EXPECT_EQ(contentOf(archer), content);
    // The message after << is evaluated just when the check fails, and then the list has an entry,
    // so front() is not called on an empty one.
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
}

TEST_F(UnitStatusTest, DestinationsComeBackByTypeWithTheirTargets)
{
    CUnitInstance& soldier = *unit(0);
    TDestination there;
    there.enabled = true;
    there.loc = TPoint(3, 0, 4);
    there.yaw_type = TDestination::FACE_ENEMY_ORBIT;
    there.target = unit(2);
    there.time_to_stay = 2.0f;
    std::ostringstream records;
    // The number given to writeXML becomes the record's type: 1 is read back as the current
    // destination and 0 as the one getDestination() gives. The record of type 1 is written first,
    // so the order of the records does not decide where they go.
    there.writeXML(records, 1);
    // The copy differs in place and target alone. A null target must come back as null and not
    // pick up the archer from the record before it.
    TDestination other = there;
    other.loc = TPoint(9, 0, 9);
    other.target = nullptr;
    other.writeXML(records, 0);
    // The record of type 5 comes last, so if it were taken for one of the two, its 1 1 1 would
    // overwrite the 3 or the 9 checked below.
    ASSERT_TRUE(readUnitStatus(fieldsOf(soldier), records.str() + "<destination type=\"5\" loc=\"1 1 1\"/>\n"));
    EXPECT_EQ(soldier.getCurrentDestination().target, unit(2));
    EXPECT_FLOAT_EQ(soldier.getCurrentDestination().loc.x, 3.0f);
    EXPECT_FLOAT_EQ(soldier.getCurrentDestination().time_to_stay, 2.0f);
    EXPECT_EQ(soldier.getDestination().target, nullptr);
    EXPECT_FLOAT_EQ(soldier.getDestination().loc.x, 9.0f) << "a record of another type is ignored";
}

TEST_F(UnitStatusTest, AChainOfThreeWeaponControllersIsWrittenTheDeepestParentFirst)
{
    CUnitInstance& soldier = *unit(0);
    auto base = std::make_unique<CUnarmedController>();
    base->setResetFlag(false);
    // The base takes the place of the controller the soldier had, and a push stands on the one
    // before it, giving unarmed, sword, bow from the bottom up.
    soldier.replaceWeaponController(std::move(base), true);
    auto sword = std::make_unique<CSwordController>();
    sword->setResetFlag(false);
    soldier.pushWeaponController(std::move(sword));
    soldier.pushWeaponController(std::make_unique<CBowController>());
    const std::string content = contentOf(soldier);
    std::vector<std::string> elements;
    // Cuts out the elements in the order they are written, from the tag's name up to but without
    // its "/>". The search goes on at + 1, as it would otherwise find the same element for ever.
    for (size_t at = content.find("<weapon_controller"); at != std::string::npos;
         at = content.find("<weapon_controller", at + 1))
        elements.push_back(content.substr(at, content.find("/>", at) - at));
    ASSERT_EQ(elements.size(), 3u) << content;
    // The deepest parent comes first, so a reader going down the text has met "unarmed" before the
    // sword names it as parent, and "sword" before the bow does.
    EXPECT_NE(elements[0].find("type=\"unarmed\""), std::string::npos) << elements[0];
    EXPECT_EQ(elements[0].find("parent="), std::string::npos) << "the base stands on nothing";
    EXPECT_NE(elements[1].find("type=\"sword\""), std::string::npos) << elements[1];
    EXPECT_NE(elements[1].find("parent=\"unarmed\""), std::string::npos);
    EXPECT_NE(elements[2].find("type=\"bow\""), std::string::npos) << elements[2];
    EXPECT_NE(elements[2].find("parent=\"sword\""), std::string::npos);
    // The controllers stand as a group between the Lua block and the model state: the first one
    // follows the block's end, and the last one precedes the state.
    EXPECT_LT(content.find("</lua_code>"), content.find("<weapon_controller"));
    EXPECT_LT(content.rfind("<weapon_controller"), content.find("<model_state"));
}

TEST_F(UnitStatusTest, TheModelStateIsOneLineAndRestoringPlaysTheSavedActionOnly)
{
    CUnitInstance& soldier = *unit(0);
    CModelInstance& model = *soldier.getBody();
    // Actions are cleared and the model updated by no time, so the written state has no action
    // left and the cycle's time has not moved on.
    model.clearActions();
    model.update(0.0f);
    const std::string content = contentOf(soldier);
    const size_t line = content.find("<model_state ");
    ASSERT_NE(line, std::string::npos);
    // Taken up to the end of the content, so together with the check of the ending and the single
    // line break it also shows that the model state comes last.
    const std::string state = content.substr(line);
    const std::string start = "<model_state cycle_state=\"" + std::to_string(model.getNewCycle()) + "\" cycle_time=\"";
    const std::string end = "\" action_state=\"-1\" action_time=\"-1\" action_outtime=\"0\" />\n";
    // The text is compared at its start and its end, leaving out the value of cycle_time between
    // them, which the test does not fix.
    EXPECT_EQ(state.substr(0, start.size()), start) << state;
    ASSERT_GE(state.size(), end.size());
    EXPECT_EQ(state.substr(state.size() - end.size()), end) << "no action, on one line";
    EXPECT_EQ(std::count(state.begin(), state.end(), '\n'), 1);

    const int action = model.getCoreModel().getAnimationType(0).animationIds.front();
    const int cycle = model.getNewCycle();
    // An action plays when it has both an id and a time above zero: -1 at 0.2 and the action at 0
    // must leave the model without one, the action at 0.2 must play.
    const struct {
        int actionState;
        float actionTime;
        bool plays;
    } cases[] = {{-1, 0.2f, false}, {action, 0.0f, false}, {action, 0.2f, true}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.actionState) + " at " + std::to_string(entry.actionTime));
        // An action is started before the read, so the first two cases show that restoring stops a
        // running action, and the third that its time is taken from the status.
        model.executeAction(action, 0.0f, 0.0f, 1.0f);
        std::ostringstream state;
        state << "<model_state cycle_state=\"" << cycle << "\" cycle_time=\"0.25\" action_state=\""
              << entry.actionState << "\" action_time=\"" << entry.actionTime << "\" action_outtime=\"0.1\" />\n";
        ASSERT_TRUE(readUnitStatus(fieldsOf(soldier), state.str()));
        EXPECT_EQ(model.getNewCycle(), cycle);
        EXPECT_EQ(model.getOldCycle(), -1) << "no cross-fade";
        EXPECT_EQ(model.isActionPlaying(), entry.plays);
        if (entry.plays) {
            EXPECT_EQ(model.getCurrentActionId(), action);
            // The times are compared with a small tolerance, as they have passed through text and
            // floating point arithmetic.
            EXPECT_NEAR(model.getActionTime(), 0.2f, 1e-4f);
            EXPECT_NEAR(model.getActionFadeOut(), 0.1f, 1e-4f);
        }
    }
}

// A unit that never changed its cycle (as a joining client's are) restored
// into a walk walks at the walk's speed from the first step, not at the
// speed of the cycle before it.
TEST_F(UnitStatusTest, AUnitRestoredIntoItsCycleMovesAtThatCyclesSpeed)
{
    CUnitInstance& walker = *unit(1);
    CModelInstance& model = *walker.getBody();
    const CCoreModel& core = model.getCoreModel();
    // at(0) throws when the walk has no animation, so the test fails there and does not read past
    // an empty list.
    const int walk = core.getAnimationType(core.getAnimationTypeId("walk")).animationIds.at(0);
    const float walkSpeed = core.getAnimationInfo(walk).velocityX;
    // With a walk speed of zero the last check would also pass for a unit that stands still.
    ASSERT_GT(walkSpeed, 0.0f);
    CXMLAttributes fields = fieldsOf(walker);
    // The status says the unit was standing and wants the walk's speed. With the walk's cycle
    // restored, the unit must have that speed after one step of 0.05, without easing up from zero.
    fields.setFloat("previous_translation_speed", 0.0f);
    fields.setFloat("desired_translation_speed", walkSpeed);
    std::ostringstream state;
    state << "<model_state cycle_state=\"" << walk
          << "\" cycle_time=\"0.25\" action_state=\"-1\" action_time=\"-1\" action_outtime=\"0\" />\n";
    ASSERT_TRUE(readUnitStatus(fields, state.str()));
    ASSERT_EQ(model.getTargetCycle(), walk);
    walker.moveUpdate(0.05f);
    EXPECT_FLOAT_EQ(walker.getTranslationSpeed(), walkSpeed);
}

TEST_F(UnitStatusTest, TheCycleTimeComesBackAsItWasWritten)
{
    CUnitInstance& soldier = *unit(0);
    CModelInstance& model = *soldier.getBody();
    model.clearActions();
    // The first update gives the cycle a time worth saving; the second moves it on after saving,
    // so that equal text at the end means the read put the old time back. The text must match
    // exactly, so the time may not lose digits on its way.
    model.update(0.37f);
    const std::string content = contentOf(soldier);
    model.update(0.5f);
    ASSERT_TRUE(readUnitStatus(fieldsOf(soldier), content));
    EXPECT_EQ(contentOf(soldier), content);
}

TEST_F(UnitStatusTest, SquadronsWriteTheirFormatorsInNameOrderAndTheSectionGivesThemBack)
{
    // Just the guard is given a formator here. The bows keep the one they have, which the text
    // below shows to be a freeze formator.
    army->findSquadron("guard")->set_formator(std::make_unique<CBoxFormator>(3, 1.5f));
    std::ostringstream written;
    army->writeUnitsStatus(written);
    const std::string text = written.str();
    const size_t section = text.find("<squadron_status><lua_code>\n");
    ASSERT_NE(section, std::string::npos);
    // The section is cut out so that it can be searched and later parsed on its own, without the
    // units' elements before it.
    const std::string squadrons = text.substr(section);
    const size_t bows = squadrons.find("get_squadron(\"bows\"):set_formator(new_freeze_formator(");
    const size_t guard = squadrons.find("get_squadron(\"guard\"):set_formator(new_box_formator(");
    ASSERT_NE(bows, std::string::npos) << squadrons;
    ASSERT_NE(guard, std::string::npos) << squadrons;
    // Order goes by name and not by definition: kArmies defines the guard first, yet "bows" is
    // written before it.
    EXPECT_LT(bows, guard);
    EXPECT_NE(squadrons.find("</lua_code></squadron_status>\n"), std::string::npos);

    // One of the guard's two soldiers is made dead, so a fresh count of the living must give 1.
    CXMLAttributes dead = fieldsOf(*unit(1));
    dead.setBool("died", true);
    ASSERT_TRUE(readUnitStatus(dead));
    // A circle replaces the box before the section is read, so finding a box afterwards means that
    // the section's Lua code was run.
    army->findSquadron("guard")->set_formator(std::make_unique<CCircleFormator>(1.0f));
    // Setting a formator could send the units to new places, which would undo destinations
    // restored before this section; the state before the read is kept to compare with.
    const TDestination kept = unit(0)->getDestination();
    ASSERT_TRUE(parse(squadrons));
    EXPECT_EQ(army->findSquadron("guard")->getFormator()->getType(), CFormator::BOX);
    EXPECT_EQ(army->findSquadron("guard")->get_alive_units_count(), 1) << "the living are counted again";
    EXPECT_EQ(unit(0)->getDestination().enabled, kept.enabled) << "the units keep their restored destinations";
}

TEST_F(UnitStatusTest, ADamagedUnitsSectionRefusesTheWholeStatusBeforeAnythingChanges)
{
    // Saved while the soldier stands at x = 10. He is then moved to 50, so his place tells whether
    // a status was applied: 50 after a refusal, 10 after a reading.
    const std::string status = gameStatus();
    // Where reading the status would put the soldier back.
    unit(0)->set_position(TPoint(50, 0, 50));
    // There are three units, so ids run from 0 to 2 and 3 is the first one outside. 1e30 still
    // fits a float and fails as a place outside the world, while 1e39 is beyond a float's range
    // and fails as not finite. The references inside a unit's content, such as target_id and
    // unit_id, are checked like its attributes.
    const struct {
        const char* element;
        const char* fault;
    } cases[] = {
        {"<unit_status id=\"3\"></unit_status>", "unit 3 is outside the unit table"},
        {"<unit_status id=\"-1\"></unit_status>", "unit -1 is outside the unit table"},
        {"<unit_status id=\"0\" squadron_name=\"nowhere\"></unit_status>", "squadron 'nowhere' is not defined"},
        {"<unit_status id=\"0\" enemy_id=\"40\"></unit_status>", "enemy_id 40 is outside the unit table"},
        {"<unit_status id=\"0\" position=\"nan 0 0\"></unit_status>", "position is not a finite point"},
        {"<unit_status id=\"0\" position=\"1e30 0 0\"></unit_status>", "position lies outside the world"},
        {"<unit_status id=\"0\" position=\"0 0 -10001\"></unit_status>", "position lies outside the world"},
        {"<unit_status id=\"0\" squadron_id=\"2147483647\"></unit_status>",
         "squadron_id 2147483647 is outside -1..32767"},
        {"<unit_status id=\"0\" squadron_id=\"-2147483648\"></unit_status>", "squadron_id -2147483648 is outside"},
        {"<unit_status id=\"0\" yaw=\"inf\"></unit_status>", "yaw is not a finite number"},
        {"<unit_status id=\"1\"><destination type=\"0\" target_id=\"9\"/></unit_status>",
         "target_id 9 is outside the unit table"},
        {"<unit_status id=\"1\"><destination type=\"1\" loc=\"0 1e39 0\"/></unit_status>",
         "loc is not a finite point"},
        {"<unit_status id=\"1\"><destination type=\"1\" loc=\"20000 0 0\"/></unit_status>",
         "loc lies outside the world"},
        {"<unit_status id=\"2\"><vehicle_link id=\"0\" unit_id=\"5\"/></unit_status>",
         "unit_id 5 is outside the unit table"},
        {"<unit_status id=\"2\"><model_state cycle_time=\"-inf\"/></unit_status>", "cycle_time is not a finite number"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.element);
        std::string damaged = status;
        // The damaged element goes in last, after the sound ones. A reader that applied elements
        // as it met them would have put the soldier back at 10 before reaching the fault.
        damaged.insert(damaged.find("</units_status>"), entry.element);
        CWarningRecorder warnings;
        EXPECT_FALSE(readGameStatus(damaged));
        // One fault gives one warning. This is an ASSERT because front() below needs an entry.
        ASSERT_EQ(warnings.all().size(), 1u);
        EXPECT_NE(warnings.all().front().find(entry.fault), std::string::npos) << warnings.all().front();
        ASSERT_NE(unit(0), nullptr);
        EXPECT_FLOAT_EQ(unit(0)->get_position().x, 50.0f) << "nothing of the status was read";
    }
    // The undamaged status is still accepted after the refusals, which shows that the faults were
    // due to the inserted elements and that a refusal leaves the game able to load.
    EXPECT_TRUE(readGameStatus(status));
    EXPECT_FLOAT_EQ(unit(0)->get_position().x, 10.0f);
}

} // namespace
