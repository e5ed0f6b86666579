/*
 * Runs the army manager inside a started game and checks the units, squadrons, sides and messages
 * that come out. The fixture starts the harness, loads the character models, the vehicle kinds and
 * a small set of unit templates, and unloads the army afterwards. A test usually selects a
 * squadron, places units through the manager, a script call or armies text, moves the game on with
 * update, and then looks at the unit table, the warnings or the bytes in the session's stream
 * output. The rule behind many of them is that a unit's net id equals its slot in the unit table,
 * with null for an empty slot. Placing a unit needs a selected squadron, so the order of squadron
 * calls decides where units go.
 */
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/FlatWorld.h"
#include "common/MessageBytes.h"
#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "game/Game.h"
#include "harness/AppHarness.h"
#include "models/skinned/ModelManager.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/army/UnitStats.h"
#include "game/army/VehicleInstance.h"
#include "game/behaviour/UnitDirector.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/orders/UnitOrders.h"
#include "game/script/Scripter.h"
#include "game/states/PlayingState.h"
#include "net/NetSession.h"

namespace {

// The tests lean on these numbers and on the order: cores are listed as soldier, archer, horse,
// and the soldier's 50 mana with a recovery rate of 2 gives the mana figures. The three cores are
// read-only, so they outlast clear(false), and only the horse has a vehicle definition, which
// makes its units vehicles.
const char kArmyManagerTemplates[] = R"(<unit_templates>
	<army_def name="blue" color="0 0 1" emblem="" formation_noise="0.25"/>
	<unit_def name="soldier" category="infantry" meshName="militia" read_only="true" life="120" mana="50" mana_recovery_rate="2"/>
	<unit_def name="archer" category="archers" meshName="archer" read_only="true" life="80" mana="10"/>
	<unit_def name="horse" category="mounts" meshName="horse" read_only="true" vehicle_def_name="horse"/>
</unit_templates>)";

// A squadron whose deactivated director lists the units handed to it.
class CWatchedSquadron : public CSquadron {
public:
    CWatchedSquadron() : CSquadron("watched") {}
    // Replaces just the deactivated director, so the other types still come from the real squadron
    // and units can be set idle as usual.
    CUnitDirector* getDirector(int type) const override
    {
        return type == CUnitDirector::DEACTIVATED ? &deactivated : CSquadron::getDirector(type);
    }

    // Keeps ids instead of unit pointers, because the list is read after the army has been cleared
    // and the units are gone.
    struct CListingDirector : CUnitDirector {
        void think(CUnitInstance&) override {}
        void attach(CUnitInstance& unit) override { handed.push_back(unit.get_net_id()); }
        CType getType() const override { return DEACTIVATED; }
        const char* getName() const override { return "Deactivated"; }
        std::vector<int> handed;
    };
    // Mutable because getDirector is const yet has to hand out a pointer through which attach can
    // add to the list.
    mutable CListingDirector deactivated;
};

// Answers as a client while working as a local session, which is enough to send the game down its
// client branches with no network.
class ClientSession : public CLocalSession {
public:
    bool isClient() const override { return true; }
};

// The game's army manager, with the game's characters read and the unit
// templates, as a level has it before its armies file.
class ArmyManagerTest : public ::testing::Test {
protected:
    // The order matters: the game, its army manager and the model manager are fetched only after
    // the harness has started, and the models and vehicle kinds are in place before the templates
    // that name them.
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        game = CGame::instance();
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
        army = game->getArmyManager();
        // The vehicle kinds, as every armies element reads them.
        ASSERT_TRUE(army->getVehicleManager().load());
        ASSERT_TRUE(read(kArmyManagerTemplates));
    }
    // Runs before the fixture's members are destroyed, so the army is emptied while the harness
    // still stands.
    void TearDown() override { army->unload(); }

    // Armies text replaces the units of an earlier read, while template text adds cores to those
    // already registered. The result tells whether the text was parsed; a refused unit inside it
    // shows up as a warning, not as false.
    bool read(const std::string& text)
    {
        std::istringstream stream(text);
        return army->parse(stream, "test armies");
    }
    std::string written() const
    {
        std::ostringstream stream;
        army->writeArmies(stream);
        return stream.str();
    }
    // A squadron on a first side, selected.
    CSquadron* squadron(const std::string& name = "guard")
    {
        // Squadrons refer to their side by index, so index 0 has to exist first. When a side is
        // already there, for example after an armies read, it is used as it is.
        if (army->getSides().empty())
            army->createSide("Blue", TSideDef());
        // createSquadron refuses a name that is already known and returns null, so a known
        // squadron is looked up and selected instead.
        if (CSquadron* known = army->findSquadron(name)) {
            army->selectSquadron(name);
            return known;
        }
        return army->createSquadron(name, 0, false, false);
    }
    // Position in the result is the slot and the value is the id found there, with -1 for an empty
    // slot. A result of {0, -1, 2} therefore means that slot 1 is empty and the other two units
    // sit at their own ids.
    std::vector<int> slotIds() const
    {
        std::vector<int> ids;
        for (const CUnitInstance* unit : army->getUnits())
            ids.push_back(unit ? unit->get_net_id() : -1);
        return ids;
    }

    CAppHarness harness;
    CGame* game = nullptr;
    CArmyManager* army = nullptr;
};

// The count sets how many slots the table starts with, and an id of -1 leaves the choice of slot
// to the manager. The units share one core and one position, since just their ids matter to the
// callers.
std::string armiesWithUnits(int unitsCount, const std::vector<int>& netIds)
{
    std::string text = "<armies units_count=\"" + std::to_string(unitsCount) +
                       "\"><army name=\"Blue\"><squadron name=\"guard\">";
    for (int id : netIds)
        text += "<unit core=\"soldier\" position=\"1 0 2\" net_id=\"" + std::to_string(id) + "\"/>";
    return text + "</squadron></army></armies>";
}

TEST_F(ArmyManagerTest, UnitsTakeTheSlotsTheirNetIdsNameAndEmptySlotsAtTheEndGo)
{
    // With five slots and ids 0, 1 and 4, the gaps at 2 and 3 stay because unit 4 lies behind
    // them; with ids 0 and 1 the three empty slots at the end are dropped. An id of -1 goes after
    // the highest id so far, so {2, -1} gives slots 2 and 3 and leaves 0 and 1 empty.
    const struct {
        int unitsCount;
        std::vector<int> netIds;
        std::vector<int> slots;
    } cases[] = {
        {5, {0, 1, 4}, {0, 1, -1, -1, 4}},
        {5, {0, 1}, {0, 1}},
        {0, {-1, -1, -1}, {0, 1, 2}},
        {3, {2, -1}, {-1, -1, 2, 3}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(read(armiesWithUnits(c.unitsCount, c.netIds)));
        EXPECT_EQ(slotIds(), c.slots) << c.unitsCount;
        squadron();
        // Shows that the counter follows the trimmed table and not units_count: the second row
        // asked for five slots but kept two, so the next unit gets id 2.
        const CUnitInstance* next = army->insertUnit(TPoint(0, 0, 0), "soldier");
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->get_net_id(), int(c.slots.size())) << "the next unit takes the slot after the table";
    }
}

TEST_F(ArmyManagerTest, RefusesUnitIdsThatWouldBreakIdEqualsSlot)
{
    // A refused unit is skipped and the rest of the text is still read. In the fourth row the
    // soldier keeps id 1 and the archer that repeats it is dropped, leaving slot 0 empty. In the
    // last row the archer with -1 receives 1, the id after the soldier's 0, before the second
    // claim on 0 is refused.
    const struct {
        const char* text;
        const char* warning;
        std::vector<int> slots;
    } cases[] = {
        {"<armies units_count=\"40000\"/>", "units_count 40000 is outside 0..32768", {}},
        {"<armies units_count=\"-3\"/>", "units_count -3 is outside", {}},
        {"<armies units_count=\"2\"><army name=\"B\"><squadron name=\"s\"><unit core=\"soldier\" net_id=\"5\"/>"
         "</squadron></army></armies>",
         "unit net_id 5 is outside the unit table or taken",
         {}},
        {"<armies units_count=\"2\"><army name=\"B\"><squadron name=\"s\"><unit core=\"soldier\" net_id=\"1\"/>"
         "<unit core=\"archer\" net_id=\"1\"/></squadron></army></armies>",
         "unit net_id 1 is outside the unit table or taken",
         {-1, 1}},
        {"<armies units_count=\"2\"><army name=\"B\"><squadron name=\"s\"><unit core=\"soldier\" net_id=\"0\"/>"
         "<unit core=\"archer\" net_id=\"-1\"/><unit core=\"archer\" net_id=\"0\"/></squadron></army></armies>",
         "unit net_id 0 is outside the unit table or taken",
         {0, 1}},
    };
    for (const auto& c : cases) {
        // A recorder for each row, so a warning from an earlier row cannot satisfy a later one.
        CWarningRecorder warnings;
        ASSERT_TRUE(read(c.text)) << c.text;
        EXPECT_TRUE(warnings.any(c.warning)) << c.text;
        EXPECT_EQ(slotIds(), c.slots) << c.text;
    }
}

// The three units get ids 0, 1 and 2, and the first two die in that order. The next two insertions
// must hand back those same objects in the same order, and only the third makes a new one.
TEST_F(ArmyManagerTest, DeadUnitsComeBackFromValhallaOldestFirstWithTheirIds)
{
    squadron();
    CUnitInstance* a = army->insertUnit(TPoint(1, 0, 1), "soldier");
    CUnitInstance* b = army->insertUnit(TPoint(2, 0, 1), "soldier");
    CUnitInstance* c = army->insertUnit(TPoint(3, 0, 1), "soldier");
    ASSERT_TRUE(a && b && c);
    army->moveToValhalla(a);
    army->moveToValhalla(b);
    EXPECT_EQ(army->getLivingUnits().size(), 3u) << "the dead leave play at the next update";
    // A step of zero lets no time pass but still rebuilds the living list, which until then holds
    // the dead as well.
    army->update(0.0f);
    EXPECT_EQ(army->getLivingUnits(), std::vector<CUnitInstance*>{c});
    EXPECT_TRUE(army->isInValhalla(a));
    EXPECT_EQ(army->getUnit(0), a) << "a dead unit keeps its slot";

    // The soldier's object returns with another core, so a pointer kept to a dead unit may later
    // point to a living unit of a different kind. The id stays with the object, because it is also
    // the slot.
    CUnitInstance* archer = army->insertUnit(TPoint(5, 0, 5), "archer");
    EXPECT_EQ(archer, a);
    EXPECT_EQ(archer->get_net_id(), 0);
    EXPECT_EQ(archer->get_core_name(), "archer");
    EXPECT_FALSE(army->isInValhalla(a));
    EXPECT_EQ(army->insertUnit(TPoint(6, 0, 5), "soldier"), b);
    // Both dead units are in use again, so a new slot is needed. The counter stood at 3 after the
    // first three units and reuse did not move it.
    const CUnitInstance* fresh = army->insertUnit(TPoint(7, 0, 5), "soldier");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->get_net_id(), 3) << "reused units left the counter alone";
}

TEST_F(ArmyManagerTest, VehiclesAndPlainUnitsWaitInValhallaApart)
{
    squadron("riders");
    army->setAllowMixedSquadrons(true);
    CUnitInstance* soldier = army->insertUnit(TPoint(1, 0, 1), "soldier");
    ASSERT_NE(soldier, nullptr);
    army->moveToValhalla(soldier);
    army->update(0.0f);
    squadron("stable");
    // A vehicle is a different class from a plain unit, so the waiting soldier's object cannot be
    // turned into a horse and a new one is made.
    const CUnitInstance* horse = army->insertUnit(TPoint(2, 0, 1), "horse");
    ASSERT_NE(horse, nullptr);
    EXPECT_NE(horse, soldier) << "a vehicle core does not take a plain unit back";
    EXPECT_TRUE(army->isInValhalla(soldier));
}

TEST_F(ArmyManagerTest, UnitsPlacedOutsideTheWorldAreSkipped)
{
    // One bad coordinate is enough, whichever axis it is on. 10000.5 is just past the limit, and
    // -1e39 is beyond what a float can hold. The archer beside it stands at 10000 and -10000,
    // which shows that the limit itself still counts as inside.
    const char* places[] = {"1e30 0 0", "0 -1e39 0", "0 0 10000.5", "-20000 0 5"};
    for (const char* place : places) {
        CWarningRecorder warnings;
        ASSERT_TRUE(read(std::string("<armies units_count=\"2\"><army name=\"B\"><squadron name=\"s\">"
                                     "<unit core=\"soldier\" net_id=\"0\" position=\"") +
                         place + "\"/><unit core=\"archer\" net_id=\"1\" position=\"10000 0 -10000\"/>"
                                 "</squadron></army></armies>"));
        // The refused soldier leaves its slot empty and does not shift the archer, whose id must
        // stay equal to its slot.
        EXPECT_EQ(slotIds(), (std::vector<int>{-1, 1})) << place;
        EXPECT_EQ(warnings.all().size(), 1u) << place;
        EXPECT_TRUE(warnings.any("lies outside the world; the unit is skipped")) << place;
    }
    squadron();
    const TPoint away(0, 0, 1e30f);
    EXPECT_EQ(army->insertUnit(away, "soldier"), nullptr) << "as scripts place units";
    // The id passed is the one createUnit would accept, so the position is the sole reason for the
    // refusal. The table afterwards is unchanged: a refused placement uses up no slot.
    EXPECT_EQ(army->createUnit(away, "soldier", army->getUnitCount()), nullptr) << "as a server's peers do";
    EXPECT_EQ(slotIds(), (std::vector<int>{-1, 1}));
}

TEST_F(ArmyManagerTest, AUnitSentToValhallaLeavesItsTrackerAndItsSeat)
{
    squadron();
    army->setAllowMixedSquadrons(true);
    CUnitInstance* rider = army->insertUnit(TPoint(1, 0, 1), "soldier");
    // The cast succeeds because the horse core names a vehicle definition; for a plain core it
    // would give null and the assertion below would stop the test.
    auto* horse = dynamic_cast<CVehicleInstance*>(army->insertUnit(TPoint(2, 0, 1), "horse"));
    ASSERT_TRUE(rider && horse);
    ASSERT_NE(horse->attach(*rider), nullptr);
    rider->set_destination_tracker(std::make_unique<CPointDestination>(TPoint(9, 0, 9), 0.0f));

    // No update follows: the tracker and the seat are given up within this call, unlike the living
    // list, which changes at the next update. Otherwise the horse would go on counting a dead
    // rider.
    army->moveToValhalla(rider);
    EXPECT_EQ(rider->getDestinationTracker(), nullptr);
    EXPECT_EQ(rider->getVehicleLink(), nullptr);
    EXPECT_EQ(horse->getOccupiedLinkCount(), 0);
}

TEST_F(ArmyManagerTest, ClearingHandsEveryObserverToTheDeactivatedDirectorBeforeTheUnitsGo)
{
    squadron();
    // Belongs to the test and is not registered with the manager, so clearing the army leaves it
    // and its list intact. It has to outlive the units that point to it.
    CWatchedSquadron watched;
    CUnitInstance* foe = army->insertUnit(TPoint(1, 0, 1), "soldier");
    CUnitInstance* observer = army->insertUnit(TPoint(2, 0, 1), "soldier");
    CUnitInstance* bystander = army->insertUnit(TPoint(3, 0, 1), "soldier");
    ASSERT_TRUE(foe && observer && bystander);
    // Both units get the same squadron and the same director, so the observer flag is the one
    // difference between them. Their ids are 1 and 2, after the foe's 0.
    for (CUnitInstance* unit : {observer, bystander}) {
        unit->setSquadron(&watched);
        unit->set_director(CUnitDirector::IDLE);
    }
    observer->setObserver(true);

    army->clear(false);
    EXPECT_EQ(watched.deactivated.handed, std::vector<int>{1}) << "the observer alone";
    EXPECT_TRUE(army->getUnits().empty());
}

TEST_F(ArmyManagerTest, PlacementsWithoutCoreOrSquadronAreRefused)
{
    // Each row lacks one of the two things a placement needs, so the warning can be tied to that
    // one. The same refusal must come from insertUnit and from createUnit.
    const struct {
        bool selectSquadron;
        const char* core;
        const char* warning;
    } cases[] = {
        {true, "ogre", "CoreUnit with name 'ogre' not found!"},
        {false, "soldier", "You must select/create a squadron before inserting units"},
    };
    for (const auto& c : cases) {
        army->selectSquadron("");
        if (c.selectSquadron)
            squadron();
        // Created after the squadron has been set up, because the list is compared as a whole and
        // an extra warning would break it.
        CWarningRecorder warnings;
        EXPECT_EQ(army->insertUnit(TPoint(0, 0, 0), c.core), nullptr) << c.warning;
        EXPECT_EQ(warnings.warnings(), std::vector<std::string>{c.warning});
        // The same text again: reported once the channel starts afresh.
        warnings.clear();
        EXPECT_EQ(army->createUnit(TPoint(0, 0, 0), c.core, army->getUnitCount()), nullptr) << c.warning;
        EXPECT_EQ(warnings.warnings(), std::vector<std::string>{c.warning});
        EXPECT_EQ(army->getUnitCount(), 0);
    }
}

TEST_F(ArmyManagerTest, CreateUnitTakesTheSlotAfterTheTableOrAHeldUnitAndRefusesEveryOtherId)
{
    // Gives a table with units in slots 0 and 3 and gaps at 1 and 2. Unit 3 then dies, so its slot
    // is occupied but held for reuse.
    ASSERT_TRUE(read(armiesWithUnits(4, {0, 3})));
    squadron();
    CUnitInstance* held = army->getUnit(3);
    army->moveToValhalla(held);
    army->update(0.0f);
    const int slots = army->getUnitCount();
    ASSERT_EQ(slots, 4);

    // The order of the rows counts. Ids 1 and 2 are gaps, and gaps are not filled by id; 5 would
    // skip a slot; 3 is the held unit. Id 4 comes last because creating it makes 5 the next valid
    // id, and 5 has to be tried before that.
    const struct {
        int id;
        bool created;
    } cases[] = {{1, false}, {2, false}, {5, false}, {-1, false}, {3, true}, {4, true}};
    for (const auto& c : cases) {
        CWarningRecorder warnings;
        CUnitInstance* unit = army->createUnit(TPoint(2, 0, 2), "archer", c.id);
        EXPECT_EQ(unit != nullptr, c.created) << c.id;
        if (!unit) {
            EXPECT_TRUE(warnings.any("no unit can be created with id " + std::to_string(c.id))) << c.id;
            continue;
        }
        EXPECT_EQ(unit->get_net_id(), c.id);
        EXPECT_EQ(army->getUnit(c.id), unit);
        EXPECT_EQ(unit->get_core_name(), "archer");
    }
    EXPECT_EQ(army->getUnit(3), held) << "the dead unit of slot 3 came back";
    EXPECT_FALSE(army->isInValhalla(held));
    // Reviving slot 3 added nothing to the four slots, and id 4 added one.
    EXPECT_EQ(army->getUnitCount(), 5);
}

TEST_F(ArmyManagerTest, AVehicleJoiningPlainUnitsWarnsOncePerUnitInTheGame)
{
    squadron("mixed");
    army->insertUnit(TPoint(1, 0, 1), "soldier");
    army->insertUnit(TPoint(2, 0, 1), "archer");
    // Starts after the two plain units are in, so what it records comes from the horse alone: one
    // warning for the soldier and one for the archer. In the game the horse still joins.
    CWarningRecorder warnings;
    EXPECT_NE(army->insertUnit(TPoint(3, 0, 1), "horse"), nullptr);
    ASSERT_EQ(warnings.warnings().size(), 2u);
    EXPECT_EQ(warnings.warnings()[0],
              "The squadron 'mixed' is not homogeneous ( base core is 'soldier' ). You're mixing vehicles and simple "
              "units.\nThe unit with core 'horse' will be inserted but perhaps you will find extrange the behavior of "
              "this squadron");
    EXPECT_TRUE(warnings.any("( base core is 'archer' )"));
}

TEST_F(ArmyManagerTest, TheEditorRefusesMixedSquadronsUnlessAllowed)
{
    // A flag on the shared engine, set back on the last line. The checks in between are EXPECTs,
    // which do not leave the test, so a failed one still gets there.
    CEngine::instance()->inEditor = true;
    squadron("mixed");
    army->insertUnit(TPoint(1, 0, 1), "soldier");
    {
        CWarningRecorder warnings;
        EXPECT_EQ(army->insertUnit(TPoint(3, 0, 1), "horse"), nullptr);
        EXPECT_TRUE(warnings.any("please, delete first all units with different core of this squadron"));
    }
    // The very insertion that was refused above now goes through, so the permission alone decides
    // it.
    army->setAllowMixedSquadrons(true);
    EXPECT_NE(army->insertUnit(TPoint(3, 0, 1), "horse"), nullptr);
    CEngine::instance()->inEditor = false;
}

TEST_F(ArmyManagerTest, TheSecondsStepRestoresManaUpToTheCoreAndResetsTheSquadronsMorale)
{
    CSquadron* guard = squadron();
    CUnitInstance* unit = army->insertUnit(TPoint(1, 0, 1), "soldier");
    ASSERT_NE(unit, nullptr);
    CUnitStats* stats = unit->getStats();
    ASSERT_NE(stats, nullptr);
    // Adds to two figures: the squadron's morale and the total gathered during the current second.
    // The seconds step clears the second and leaves the first.
    guard->addMorale(7);
    // With a recovery rate of 2 and a top of 50, 10 becomes 12, and 49 would become 51 but stops
    // at 50. A value already above the top, such as 80, is brought down to it, so the limit
    // applies even when nothing needs restoring.
    const struct {
        float manaBefore;
        float manaAfter;
    } cases[] = {{10.0f, 12.0f}, {49.0f, 50.0f}, {50.0f, 50.0f}, {80.0f, 50.0f}};
    for (const auto& c : cases) {
        stats->mana = c.manaBefore;
        army->tickSecond();
        EXPECT_FLOAT_EQ(stats->mana, c.manaAfter) << c.manaBefore;
    }
    EXPECT_EQ(guard->getTotalMorale(), 0);
    EXPECT_EQ(guard->getMorale(), 7) << "only the second's total starts again";
}

TEST_F(ArmyManagerTest, CoresAreRegisteredOnceAndObsoleteAttributesNamed)
{
    CWarningRecorder warnings;
    // Both lhand and shield are obsolete, and shield is the one reported. attack_ratio follows it
    // and is not named, so it still counts as a valid attribute.
    ASSERT_TRUE(read("<unit_templates><unit_def name=\"soldier\"/>"
                     "<unit_def name=\"old\" lhand=\"sword\" shield=\"round\" attack_ratio=\"1\"/></unit_templates>"));
    EXPECT_TRUE(warnings.any("CoreUnit with name 'soldier' already defined"));
    // Counted by hand, since any would pass just as well with two such warnings.
    const auto named = std::count_if(warnings.warnings().begin(), warnings.warnings().end(),
                                     [](const std::string& text) { return text.find("obsolete") != std::string::npos; });
    EXPECT_EQ(named, 1) << "one warning names the last obsolete attribute";
    EXPECT_TRUE(warnings.any("Attribute 'shield' of the core_unit 'old' is obsolete"));
    // The names come in order of registration, and the repeated soldier adds no second entry. The
    // core with obsolete attributes is registered all the same.
    EXPECT_EQ(army->getCoreNames(), (std::vector<std::string>{"soldier", "archer", "horse", "old"}));
}

TEST_F(ArmyManagerTest, ClearingKeepsTheReadOnlyCoresUnlessEverythingGoes)
{
    // Has no read_only attribute, so clear(false) removes it, here while a unit made from it is
    // still in the table.
    ASSERT_TRUE(read("<unit_templates><unit_def name=\"scout\" attack_ratio=\"1\"/></unit_templates>"));
    squadron();
    army->insertUnit(TPoint(1, 0, 1), "scout");
    army->clear(false);
    EXPECT_EQ(army->getCoreNames(), (std::vector<std::string>{"soldier", "archer", "horse"}));
    EXPECT_EQ(army->getUnitCount(), 0);
    EXPECT_TRUE(army->getSquadrons().empty());
    EXPECT_TRUE(army->getSides().empty());
    EXPECT_NE(army->findSideDef("blue"), nullptr) << "side definitions stay";
    // The read-only cores, which stayed through the first clearing, go as well when true is
    // passed.
    army->clear(true);
    EXPECT_TRUE(army->getCoreNames().empty());
}

TEST_F(ArmyManagerTest, SquadronsAreCreatedOnceOnAValidSideAndSelected)
{
    // The side takes its formation noise of 0.25 from the definition in the templates, and a
    // squadron created on that side takes it from there.
    army->createSide("Blue", *army->findSideDef("blue"));
    CSquadron* guard = army->createSquadron("guard", 0, true, true);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(army->getSelectedSquadron(), guard);
    EXPECT_FLOAT_EQ(guard->formationNoiseAmount, 0.25f);
    EXPECT_TRUE(guard->is_neutral());
    EXPECT_TRUE(guard->throwEvents);
    CWarningRecorder warnings;
    // An unknown name clears the selection instead of leaving the earlier one in place, so later
    // insertions would be refused.
    army->selectSquadron("nobody");
    EXPECT_EQ(army->getSelectedSquadron(), nullptr);
    army->selectSquadron("guard");
    // Returns null for a known name, not the existing squadron. Neither this refusal nor the one
    // for side -1 touches the selection, so guard is still selected at the end.
    EXPECT_EQ(army->createSquadron("guard", 0, false, false), nullptr);
    EXPECT_EQ(army->createSquadron("lost", -1, false, false), nullptr);
    EXPECT_EQ(warnings.warnings(),
              (std::vector<std::string>{"Squadron name 'guard' already defined", "Invalid side -1!!"}));
    EXPECT_EQ(army->getSelectedSquadron(), guard);
}

// However a unit comes into play - placed by a script or the editor, or at
// the id a server names - it is on its squadron's list at once, so the other
// side's enemy search finds it without waiting for a later rebuild.
TEST_F(ArmyManagerTest, APlacedUnitIsOnItsSquadronsListAtOnceAndFoundAsAnEnemy)
{
    const struct {
        const char* how;
        std::function<CUnitInstance*(const TPoint&)> place;
    } cases[] = {
        {"inserted", [this](const TPoint& at) { return army->insertUnit(at, "soldier"); }},
        {"created at an id",
         [this](const TPoint& at) { return army->createUnit(at, "soldier", army->getUnitCount()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Empties the sides and squadrons for the second way of placing. Red would otherwise not
        // be side 1, and the name raiders would be refused, leaving a null pointer to dereference.
        army->clear(false);
        CSquadron& guard = *squadron("guard");
        CUnitInstance* scout = c.place(TPoint(50, 0, 50));
        army->createSide("Red", TSideDef());
        CSquadron& raiders = *army->createSquadron("raiders", 1, false, false);
        // Lands in raiders because creating a squadron also selects it; the scout was placed while
        // guard was selected. No update runs before the lists and the search are checked.
        CUnitInstance* raider = c.place(TPoint(50, 0, 53));
        ASSERT_TRUE(scout && raider);
        EXPECT_EQ(guard.getUnits(), std::vector<CUnitInstance*>{scout});
        EXPECT_EQ(raiders.getUnits(), std::vector<CUnitInstance*>{raider});
        guard.setEnemySquadron(&raiders);
        EXPECT_EQ(army->findEnemyFor(*scout, false), raider);
    }
}

TEST_F(ArmyManagerTest, TheServerTellsEveryDeathOnceAndAClientNone)
{
    squadron();
    CUnitInstance* unit = army->insertUnit(TPoint(1, 0, 1), "soldier");
    ASSERT_NE(unit, nullptr);
    CNetSession* session = game->getSession();
    // Placing a unit may have written to the stream already, so the death message is measured from
    // this size.
    const size_t before = session->getOutput(CNetSession::kStreamChannel).size();
    army->moveToValhalla(unit);
    // The second call for the same unit adds no bytes: the output grows by one message of three
    // bytes, kind 19 and then id 0 as two bytes.
    army->moveToValhalla(unit);
    const std::vector<uint8_t>& output = session->getOutput(CNetSession::kStreamChannel);
    ASSERT_EQ(output.size(), before + 3) << "kind, then the id as 16 bits";
    EXPECT_EQ(std::vector<uint8_t>(output.end() - 3, output.end()), (std::vector<uint8_t>{19, 0, 0}));

    // The session and output taken above belong to the former session, so the output is asked for
    // again through the game. As a client the manager still moves the unit to valhalla but writes
    // nothing.
    game->setSession(new ClientSession());
    CUnitInstance* other = army->insertUnit(TPoint(2, 0, 1), "soldier");
    ASSERT_NE(other, nullptr);
    army->moveToValhalla(other);
    EXPECT_TRUE(game->getSession()->getOutput(CNetSession::kStreamChannel).empty());
    EXPECT_TRUE(army->isInValhalla(other));
}

// The ids of the unit position messages (kind, id as 16 bits, x, z) in the
// stream output from `from` on.
std::vector<int> positionMessageIds(const std::vector<uint8_t>& output, size_t from)
{
    // One byte of kind, two of id, and four each for x and z.
    constexpr size_t kPositionMessageSize = 11;
    std::vector<int> ids;
    // Takes whole messages only; leftover bytes at the end are caught by the remainder check after
    // the loop, so a message of another length cannot pass unnoticed.
    for (size_t at = from; at + kPositionMessageSize <= output.size(); at += kPositionMessageSize) {
        EXPECT_EQ(output[at], 16) << "only position messages";
        // The low byte comes first: bytes 44 and 1 give 44 + 256 = 300.
        ids.push_back(output[at + 1] | (output[at + 2] << 8));
    }
    EXPECT_EQ((output.size() - from) % kPositionMessageSize, 0u);
    return ids;
}

// A flat field under the game's units while it lasts.
struct TFlatField {
    explicit TFlatField(CGame& game) : game(game)
    {
        game.getArmyManager()->getUnitGrid().init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
        game.setTrackerWorld(&world);
    }
    // The game holds a plain pointer to the world, which is a member here and dies with this
    // object, so the pointer is taken back first.
    ~TFlatField() { game.setTrackerWorld(nullptr); }
    CGame& game;
    CFlatWorld world;
};

TEST_F(ArmyManagerTest, TheServerTellsThePushedUnitsOfTheFrameOnceEachInIdOrder)
{
    const TFlatField field(*game);
    squadron();
    std::vector<CUnitInstance*> crowd;
    // The units stand 0.1 apart, from x 10.0 to 10.3, so they overlap. They are inserted in id
    // order, which is why the list of pushed ids gathered below is in id order too.
    for (int i = 0; i < 4; ++i)
        crowd.push_back(army->insertUnit(TPoint(10.0f + 0.1f * float(i), 0, 10), "soldier"));
    ASSERT_EQ(std::count(crowd.begin(), crowd.end(), nullptr), 0);
    // The first frame finds who stands around whom; the second pushes.
    army->update(1.0f / 30.0f);
    // A reference to the buffer the session keeps writing to, so it grows with each update, and
    // the size noted before a frame marks where that frame's messages begin.
    const std::vector<uint8_t>& output = game->getSession()->getOutput(CNetSession::kStreamChannel);
    size_t before = output.size();
    army->update(1.0f / 30.0f);
    std::vector<int> pushed;
    for (const CUnitInstance* unit : crowd)
        if (unit->isPushed())
            pushed.push_back(unit->get_net_id());
    ASSERT_FALSE(pushed.empty()) << "units standing on each other push each other";
    EXPECT_EQ(positionMessageIds(output, before), pushed);

    // Apart, nobody pushes: the flags of the frame before are cleared.
    for (size_t i = 0; i < crowd.size(); ++i)
        crowd[i]->set_position(TPoint(10.0f + 20.0f * float(i), 0, 10));
    before = output.size();
    army->update(1.0f / 30.0f);
    for (const CUnitInstance* unit : crowd)
        EXPECT_FALSE(unit->isPushed()) << unit->get_net_id();
    EXPECT_TRUE(positionMessageIds(output, before).empty());
}

// The bytes of the message that tells where a unit is.
std::vector<uint8_t> positionMessage(const CUnitInstance& unit)
{
    // Builds the expected message from the unit's present state: kind 16, the id with its low byte
    // first, then x and z as raw float bytes. The height is left out, as the message does not
    // carry it.
    std::vector<uint8_t> told = {16, uint8_t(unit.get_net_id()), uint8_t(unit.get_net_id() >> 8)};
    for (float value : {unit.get_position().x, unit.get_position().z}) {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        told.insert(told.end(), bytes, bytes + 4);
    }
    return told;
}

// Each machine plays a death from where the unit stood there, and the
// animation carries the body: the server says where it is each frame it
// moves, and where it settles.
TEST_F(ArmyManagerTest, TheServerTellsWhereADyingBodyGoesAndWhereItSettles)
{
    const TFlatField field(*game);
    squadron();
    CUnitInstance* unit = army->insertUnit(TPoint(10, 0, 10), "soldier");
    ASSERT_NE(unit, nullptr);
    army->update(1.0f / 30.0f);
    unit->die(true);
    ASSERT_TRUE(unit->isDying());
    const std::vector<uint8_t>& output = game->getSession()->getOutput(CNetSession::kStreamChannel);
    int moves = 0;
    // The bound of 600 frames, 20 seconds of game time, keeps a body that does not settle from
    // looping forever; the assertion after the loop then reports it.
    for (int frame = 0; frame < 600 && unit->isDying(); ++frame) {
        const size_t before = output.size();
        const TPoint was = unit->get_position();
        army->update(1.0f / 30.0f);
        const bool moved = unit->get_position().distancexz(was) > 0.0f;
        moves += moved;
        // A frame in which the body neither moved nor settled owes no message. The frame that ends
        // the death owes one even when the body stood still in it.
        if (!moved && unit->isDying())
            continue;
        const std::vector<uint8_t> told = positionMessage(*unit);
        // Searches what this frame added, and not just its first bytes, since other messages may
        // have been written in the same frame.
        EXPECT_NE(std::search(output.begin() + long(before), output.end(), told.begin(), told.end()), output.end())
            << "frame " << frame << (unit->isDying() ? ": the body moved" : ": the body settled");
    }
    ASSERT_FALSE(unit->isDying()) << "the body settles";
    // Without this a death that moves nothing would pass the loop having checked little more than
    // the final position.
    EXPECT_GT(moves, 0) << "the death carried the body";
}

// A client hears of a death late and plays it from where its own copy of
// the unit stood; the server's word on where the body rests may come while
// that death still plays. Whichever frame it comes in, the body lies there:
// the rest of the death's root motion no longer carries it off.
TEST_F(ArmyManagerTest, AClientsBodyRestsWhereTheServerSaysWhicheverFrameOfTheDeathItHearsIt)
{
    constexpr float kFrame = 1.0f / 30.0f;
    // The word comes once the body has settled.
    constexpr int kSettled = -1;
    const TFlatField field(*game);
    squadron();
    game->setSession(new ClientSession());
    // Created for its message handling alone: the test puts bytes into the session's incoming
    // buffer and has this state process them.
    CPlayingState playing("data/Levels/demo/", "");
    // The first three cases hear the word early, midway and after settling. The fourth hears
    // nothing and is the comparison: it shows that the death still had motion to give after frame
    // 12, so the second case really had something to hold back.
    struct TCase {
        int frame;  // of the death, after which the client hears
        bool told;  // false: the server says nothing; the frame is only watched
        CUnitInstance* unit = nullptr;
        TPoint said{};
        TPoint heardAt{};
    } cases[] = {{1, true}, {12, true}, {kSettled, true}, {12, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Units are 20 apart so that they do not push each other, and the place the server names
        // is offset by 1.5 and -2 from each start. The first lies down at 11.5, 8 after starting
        // from 10, 10.
        const TPoint start(10.0f + 20.0f * float(i), 0, 10);
        cases[i].unit = army->insertUnit(start, "soldier");
        ASSERT_NE(cases[i].unit, nullptr);
        cases[i].said = start + TPoint(1.5f, 0, -2.0f);
    }
    army->update(kFrame);
    for (TCase& c : cases)
        c.unit->die(true);
    const auto hear = [&](TCase& c, int frame) {
        // Overwrites the settled marker with the real frame, so that case is not heard again in a
        // later pass and the trace below names the frame.
        c.frame = frame;
        c.heardAt = c.unit->get_position();
        if (!c.told)
            return;
        // The same layout as the server's position message, 0x10 being kind 16. The return value
        // of 1 says that one message was handled.
        game->getSession()->getIncoming() =
            CBytes().u8(0x10).i16(c.unit->get_net_id()).f32(c.said.x).f32(c.said.z).bytes;
        EXPECT_EQ(playing.processNetworkMessages(0), 1);
    };
    const auto dying = [](const TCase& c) { return c.unit->isDying(); };
    // The loop ends once no unit is dying. A body that settles is still heard, because the check
    // for it comes after the update in the same pass.
    for (int frame = 1; frame < 600 && std::any_of(std::begin(cases), std::end(cases), dying); ++frame) {
        army->update(kFrame);
        for (TCase& c : cases)
            if (c.frame == frame || (c.frame == kSettled && !c.unit->isDying()))
                hear(c, frame);
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "heard after frame " << c.frame << (c.told ? "" : ", nothing said"));
        ASSERT_FALSE(c.unit->isDying()) << "the body settles";
        const TPoint lies = c.unit->get_position();
        // A told body must lie at the named place almost exactly, whatever motion was left. The
        // untold one must have moved more than 0.1 since it was watched.
        if (c.told)
            EXPECT_LT(lies.distancexz(c.said), 1e-4f) << lies.x << " " << lies.z;
        else
            EXPECT_GT(lies.distancexz(c.heardAt), 0.1f) << "the rest of the death carries a body on";
    }
}

TEST_F(ArmyManagerTest, ScriptsPlaceUnitsAndTheServerRepeatsItWithTheNamesQuoted)
{
    CScripter& scripter = *game->getScripter();
    // Holds double quotes, a backslash and the closing mark of a Lua long string, so a name pasted
    // unquoted or inside long brackets would break the code sent to the peers.
    const std::string name = "g \"q\" \\ ]] n";
    scripter.runString("squadron_name = " + luaStringLiteral(name), "test");
    // evaluate gives its result as text, hence the quoted "0". The squadron does not exist yet;
    // create_unit makes it, as the lookup below confirms.
    ASSERT_EQ(scripter.evaluate("return create_unit( TPoint( 1, 0, 2 ), 'soldier', squadron_name ):get_net_id()", "test"),
              "0");
    ASSERT_NE(army->findSquadron(name), nullptr);
    EXPECT_EQ(army->findSquadron(name)->get_total_units_count(), 1);
    const std::vector<uint8_t>& output = game->getSession()->getOutput(CNetSession::kStreamChannel);
    const std::string sent(output.begin(), output.end());
    // The server sends its peers a script line that carries the id it has given, here 0, so that
    // their unit takes the same slot.
    const std::string code = "local unit = create_client_unit( TPoint(1,0,2), \"soldier\", " + luaStringLiteral(name) + ", 0 );";
    EXPECT_NE(sent.find(code), std::string::npos) << sent;
    // The peers' form names the slot after the table, or a held unit.
    EXPECT_EQ(scripter.evaluate("return create_client_unit( TPoint( 3, 0, 2 ), 'archer', squadron_name, 1 ):get_net_id()",
                                "test"),
              "1");
    // With two slots in the table, 2 would be the next id; 7 names neither that nor a held unit,
    // so the script gets nil.
    EXPECT_EQ(scripter.evaluate("return tostring( create_client_unit( TPoint( 3, 0, 2 ), 'archer', 'x', 7 ) )", "test"),
              "nil");
    EXPECT_EQ(scripter.evaluate("return get_unit_by_id( 1 ):get_core_name()", "test"), "archer");
    EXPECT_EQ(scripter.evaluate("return tostring( get_unit_by_id( 9 ) )", "test"), "nil");

    game->setSession(new ClientSession());
    CWarningRecorder warnings;
    // On a client the call is refused before it places anything, which is why the table still has
    // two units.
    EXPECT_EQ(scripter.evaluate("return tostring( create_unit( TPoint( 1, 0, 2 ), 'soldier', 'guard' ) )", "test"),
              "nil");
    EXPECT_TRUE(warnings.any("This function can be executed only by the server"));
    EXPECT_EQ(army->getUnitCount(), 2);
}

// A unit that joins the squadron the player commands, placed by the server
// or at the server's id on a client, turns that squadron's formation to its
// units' mean facing; a newcomer to another squadron leaves it alone.
TEST_F(ArmyManagerTest, ANewcomerToTheCommandedSquadronTurnsItsFormation)
{
    CScripter& scripter = *game->getScripter();
    CUnitOrders& orders = *game->getUnitOrders();
    squadron("guard");
    CUnitInstance* first = army->insertUnit(TPoint(1, 0, 1), "soldier");
    ASSERT_NE(first, nullptr);
    first->set_yaw(1.0f);
    orders.setCurrentSquadron(army->findSquadron("guard"));
    // Each way of placing is tried once with the commanded squadron and once with another, so the
    // turn depends on the squadron and not on the call.
    const struct {
        const char* squadron;
        bool atServersId;
        bool commanded;
    } cases[] = {
        // A client's units come after the server's: a client places none.
        {"guard", false, true},
        {"scouts", false, false},
        {"guard", true, true},
        {"scouts", true, false},
    };
    constexpr float kTurnedAway = 2.5f;
    for (const auto& c : cases) {
        const std::string place = std::string("TPoint( 3, 0, 2 ), 'soldier', '") + c.squadron + "'";
        // The client form needs an explicit id, and the table's size is the slot after the last
        // one. The id is read while the code text is built, just before it runs.
        const std::string code = c.atServersId ? "create_client_unit( " + place + ", " +
                                                     std::to_string(army->getUnitCount()) + " )"
                                               : "create_unit( " + place + " )";
        // Set again for each case as a yaw the mean does not have, so a formation that was turned
        // can be told from one left alone. The check on the mean below guards that assumption.
        orders.setFormationYaw(kTurnedAway);
        ASSERT_EQ(scripter.evaluate("return tostring( " + code + " ~= nil )", "test"), "true") << code;
        TPoint centre;
        float meanYaw = 0.0f;
        // A new squadron may move the others.
        ASSERT_TRUE(army->findSquadron("guard")->computeMeanPositionAndYaw(centre, meanYaw));
        ASSERT_NE(meanYaw, kTurnedAway);
        EXPECT_FLOAT_EQ(orders.getFormationYaw(), c.commanded ? meanYaw : kTurnedAway) << code;
    }
    // The orders would otherwise go on pointing to a squadron that unloading the army removes.
    orders.setCurrentSquadron(nullptr);
}

// The armies file.

TEST_F(ArmyManagerTest, AnArmiesFileReadAndWrittenBackIsUnchanged)
{
    // The text is in the writer's own form: sides and squadrons with their settings first, then
    // the armies again with just names and units. Blue names a definition, so its emblem and
    // colour are not written out, while Red has its own. Units 0, 4 and 2 are out of slot order,
    // and the last of the six slots is filled, so the count survives as 6.
    const std::string text = "<armies units_count=\"6\" >\n"
                             "\t<army name=\"Blue\" army_def=\"blue\" >\n"
                             "\t\t<squadron name=\"archers\" neutral=\"false\" full_perception_radius=\"5\" "
                             "full_perception_radius_in_combat=\"50\" vision_aperture=\"90\" vision_depth=\"20\" "
                             "throw_events=\"false\" picture_name=\"archers\" weapon_picture_name=\"bow\" "
                             "is_persecutor=\"true\" panic_threshold=\"3\" panic_ratio_threshold=\"40\" "
                             "pull_over_bot_limiters=\"false\" search_raiders=\"false\" "
                             "can_be_rided_by_players=\"true\" is_immortal=\"false\" >\n"
                             "\t\t</squadron>\n"
                             "\t</army>\n"
                             "\t<army name=\"Red &amp; &quot;Co&quot;\" emblem=\"SideNeutral\" color=\"1 0 0\" >\n"
                             "\t\t<squadron name=\"a &lt;b&gt;\" neutral=\"true\" full_perception_radius=\"7.5\" "
                             "full_perception_radius_in_combat=\"40\" vision_aperture=\"60\" vision_depth=\"30\" "
                             "throw_events=\"true\" picture_name=\"\" weapon_picture_name=\"\" "
                             "is_persecutor=\"false\" panic_threshold=\"0\" panic_ratio_threshold=\"20\" "
                             "pull_over_bot_limiters=\"true\" search_raiders=\"true\" "
                             "can_be_rided_by_players=\"false\" is_immortal=\"true\" >\n"
                             "\t\t</squadron>\n"
                             "\t</army>\n"
                             "\t<army name=\"Blue\">\n"
                             "\t\t<squadron name=\"archers\">\n"
                             "\t\t\t<unit core=\"archer\" position=\"3 0 -2.25\" yaw=\"-1.5\" net_id=\"0\" />\n"
                             "\t\t\t<unit core=\"archer\" position=\"1.5 0 -2.25\" yaw=\"3.14159\" net_id=\"4\" />\n"
                             "\t\t\t<unit core=\"soldier\" position=\"2 0 7\" yaw=\"0\" net_id=\"2\" />\n"
                             "\t\t</squadron>\n"
                             "\t</army>\n"
                             "\t<army name=\"Red &amp; &quot;Co&quot;\">\n"
                             "\t\t<squadron name=\"a &lt;b&gt;\">\n"
                             "\t\t\t<unit core=\"soldier\" position=\"10 0 10\" yaw=\"0.5\" net_id=\"5\" />\n"
                             "\t\t</squadron>\n"
                             "\t</army>\n"
                             "</armies>\n";
    CWarningRecorder warnings;
    ASSERT_TRUE(read(text));
    EXPECT_EQ(army->getSides().size(), 2u);
    EXPECT_EQ(army->getSide(1).name, "Red & \"Co\"");
    EXPECT_EQ(slotIds(), (std::vector<int>{0, -1, 2, -1, 4, 5}));
    EXPECT_EQ(written(), text);
    // The call to front runs only when the check fails, and then there is at least one warning to
    // show.
    EXPECT_FALSE(warnings.any("CArmyManager")) << warnings.warnings().front();
}

TEST_F(ArmyManagerTest, TheShippedArmiesFilesReadBackAsTheyAre)
{
    // A core is registered once per name, so the fixture's soldier would otherwise stay in place
    // of the shipped one.
    army->unload();
    ASSERT_TRUE(army->parseFile("data/units/templates.xml"));
    for (const char* level : {"data/Levels/demo/units.xml", "data/Levels/ford_of_ashes/units.xml"}) {
        // Opened in binary mode so that line ends reach the comparison unchanged.
        std::ifstream file(level, std::ios::binary);
        ASSERT_TRUE(file) << level;
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(army->parseFile(level));
        // The file opens with the declaration and a comment line. Without the
        // level's ground loaded every unit stands at height 0.
        const std::string body = std::regex_replace(text.substr(text.find("<armies")),
                                                    std::regex("position=\"(\\S+) \\S+ (\\S+)\""),
                                                    "position=\"$1 0 $2\"");
        EXPECT_EQ(written(), body) << level;
        EXPECT_EQ(army->getSides().size(), 2u) << level;
        EXPECT_GE(army->getSquadrons().size(), 4u) << level;
        for (const auto& [name, squadron] : army->getSquadrons()) {
            // Each level's two horses and their four riders, and the demo's
            // captain, two wizards and two mages are the only small squadrons.
            const bool few = name.find("horses") != std::string::npos || name.find("riders") != std::string::npos ||
                             name.find("wizards") != std::string::npos || name.find("mages") != std::string::npos;
            const bool hero = name.find("hero") != std::string::npos;
            // A name with hero in it needs at least one unit, even if it also matches one of the
            // small groups; those need two, and the others ten.
            EXPECT_GE(squadron->get_total_units_count(), hero ? 1 : few ? 2 : 10) << name;
            EXPECT_LE(squadron->get_total_units_count(), 30) << name;
        }
    }
}

TEST_F(ArmyManagerTest, ASideFromADefinitionTakesNothingOfItsOwn)
{
    CWarningRecorder warnings;
    // The first army carries a colour and a noise that contradict its definition, and both lose:
    // the colour stays blue and the noise 0.25, not 3. The second names an unknown definition; it
    // warns, yet the side is still created.
    ASSERT_TRUE(read("<armies><army name=\"Blue\" army_def=\"blue\" color=\"1 1 0\" formation_noise=\"3\"/>"
                     "<army name=\"Lost\" army_def=\"nowhere\"/></armies>"));
    // The bytes are alpha, red, green and blue, so "0 0 1" gives 0xFF0000FF. The army's own "1 1
    // 0" would have given 0xFFFFFF00.
    EXPECT_EQ(army->getSide(0).getColour(), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(army->getSide(0).definition.formationNoise, 0.25f);
    EXPECT_TRUE(warnings.any("The side_def 'nowhere' doesn't exists!"));
    EXPECT_EQ(army->getSide(1).getColour(), 0xFFFF0000u) << "the palette's second colour";
}

TEST_F(ArmyManagerTest, ASecondSquadronElementOfAKnownNameOnlySelectsIt)
{
    // The squadron other is created in between, so it is selected when guard comes up again. The
    // unit must still land in guard, while the repeated element's depth of 99 and its neutral flag
    // are ignored and the first depth of 30 holds.
    ASSERT_TRUE(read("<armies units_count=\"2\"><army name=\"Blue\">"
                     "<squadron name=\"guard\" vision_depth=\"30\"/><squadron name=\"other\"/>"
                     "<squadron name=\"guard\" vision_depth=\"99\" neutral=\"true\">"
                     "<unit core=\"soldier\" net_id=\"0\"/></squadron></army></armies>"));
    const CSquadron* guard = army->findSquadron("guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_FLOAT_EQ(guard->getVisionDepth(), 30.0f);
    EXPECT_FALSE(guard->is_neutral());
    EXPECT_EQ(guard->get_total_units_count(), 1);
    EXPECT_EQ(army->getUnitsOfSquadron("guard"), std::vector<CUnitInstance*>{army->getUnit(0)});
    EXPECT_TRUE(army->getUnitsOfSquadron("nobody").empty());
}

// The editor deletes a squadron while its units stay in play: the directors
// they took from it go with it, so a unit keeps only the player's director it
// owns, and a squadron that fought the deleted one has no enemy left. The
// units then run and are cleared away without reaching what was deleted.
TEST_F(ArmyManagerTest, ADeletedSquadronTakesItsDirectorsFromItsUnitsAndItselfFromItsFoes)
{
    const struct {
        const char* director;
        // After the removal, -1 stands for a unit with no director. The human player's director is
        // the one that stays, because the unit owns it and did not borrow it from the squadron.
        int type;
        int typeAfter;
    } cases[] = {
        {"idle", CUnitDirector::IDLE, -1},
        {"fight", CUnitDirector::FIGHT, -1},
        {"observer", CUnitDirector::OBSERVER, -1},
        {"the player's own", CUnitDirector::HUMAN_PLAYER, CUnitDirector::HUMAN_PLAYER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.director);
        // Frees the name doomed and makes Red side 1 again for each row.
        army->clear(false);
        squadron("guard");
        CUnitInstance* foe = army->insertUnit(TPoint(1, 0, 1), "soldier");
        army->createSide("Red", TSideDef());
        army->createSquadron("doomed", 1, false, false);
        // Joins doomed, the squadron created last and so the selected one, while the foe stays in
        // guard.
        CUnitInstance* survivor = army->insertUnit(TPoint(2, 0, 1), "soldier");
        ASSERT_TRUE(foe && survivor);
        CSquadron* guard = army->findSquadron("guard");
        // Makes guard point to the squadron about to be deleted, so that the removal has a
        // reference to clear on the other side too.
        guard->setEnemySquadron(army->findSquadron("doomed"));
        survivor->setEnemy(foe);
        survivor->set_director(c.type);
        survivor->setObserver(c.type == CUnitDirector::OBSERVER);

        army->removeSquadron("doomed");
        EXPECT_EQ(survivor->getSquadron(), nullptr);
        EXPECT_EQ(survivor->getDirectorType(), c.typeAfter);
        EXPECT_FALSE(survivor->isObserver()) << "the observer director let the unit go";
        EXPECT_EQ(guard->getEnemySquadron(), nullptr);
        // Lets the survivor run without a squadron, and for most rows without a director, before
        // it is cleared; a pointer left over from the deleted squadron would be used here.
        army->update(0.5f);
        army->clear(false);
        EXPECT_TRUE(army->getUnits().empty());
    }
}

} // namespace
