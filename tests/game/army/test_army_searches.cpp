/*
 * Puts units of opposing squadrons on a field and checks which unit the army's searches return as
 * enemy, friend, vehicle or attacker. ArmySearchesTest builds on CombatFixture: it makes blue and
 * red each other's enemy, lines() fills both squadrons, and find() asks for a blue unit's match in
 * red. Other tests create squadrons of their own and work on the unit grid, telling it of each
 * later change of position before they search again. Scripted checks reach units by id, and ids
 * follow the order of placing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CombatFixture.h"
#include "engine/math/Angles.h"

namespace {

// A vehicle standing in the field; it carries nobody.
class CParkedVehicle : public CUnitInstance {
public:
    bool isVehicle() const override { return true; }
};

// Blue's line stands at z = 20 and faces red's line at z = 40: the side axis
// (right of the facing +z) runs toward -x, so a unit's place across its line
// is how far it stands to the -x side of its line's centre.
class ArmySearchesTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        // The link is set both ways, so a test that wants enemies found by sight alone has to
        // clear both sides again.
        blue.setEnemySquadron(&red);
        red.setEnemySquadron(&blue);
    }
    // Red's line first, then blue's, in the order given.
    void lines(const std::vector<float>& blueXs, const std::vector<float>& redXs, float redZ = 40.0f)
    {
        // Placing red first gives it the lowest ids: with two units a side, red holds 0 and 1 and
        // blue starts at 2, which the scripted test below counts on.
        for (float x : redXs)
            redLine.push_back(&place(red, x, redZ, PI_F));
        for (float x : blueXs)
            blueLine.push_back(&place(blue, x, 20.0f));
    }
    CUnitInstance* find(CUnitInstance& unit, bool allowObserving)
    {
        return army().findEnemyInSquadron(unit, red, allowObserving);
    }

    // Borrowed pointers in the order of placing; the units themselves are owned by the fixture's
    // units list.
    std::vector<CUnitInstance*> blueLine, redLine;
};

TEST_F(ArmySearchesTest, EachUnitGetsTheEnemyWhosePlaceAcrossTheLineMatchesItsOwn)
{
    // Place is the distance from the line's middle over half its width. Blue spans 40 to 60, so x
    // 48 has place (50 - 48) / 10 = 0.2. Red spans 44 to 56, which gives its units the places 1, 0
    // and -1.
    lines({40, 48, 60}, {44, 50, 56});
    const struct {
        int blue;
        int red;
    } cases[] = {
        {0, 0}, // far right (x 40, place 1) takes red's far right (x 44)
        {1, 1}, // place 0.2 is nearest red's centre (place 0)
        {2, 2}, // far left takes far left
    };
    for (const auto& test : cases)
        EXPECT_EQ(find(*blueLine[size_t(test.blue)], false), redLine[size_t(test.red)]) << test.blue;
}

TEST_F(ArmySearchesTest, OverlappingSquadronsGiveTheNearestEngageableUnit)
{
    // Red stands at blue's own z here, so the distances are plain differences in x: blue's 40 is 4
    // from red's 44, and blue's 50 is 1 from 51 but 6 from the other two.
    lines({40, 50, 60}, {44, 51, 56}, 20.0f);
    EXPECT_EQ(find(*blueLine[0], false), redLine[0]);
    EXPECT_EQ(find(*blueLine[1], false), redLine[1]);
}

TEST_F(ArmySearchesTest, WithoutFreeAttackerSlotsOnlyAnObserverSlotIsOfferedAndOnlyWhenAllowed)
{
    // The second argument leaves this core no attacker slots, so a guard can be offered for
    // observing at most, and to one unit at a time.
    CCoreUnit guard = makeCore("guard", 0);
    guard.maxObserverSlots = 1;
    redLine.push_back(&place(red, guard, 44, 40, PI_F));
    redLine.push_back(&place(red, guard, 56, 40, PI_F));
    blueLine.push_back(&place(blue, 44, 20));
    CUnitInstance& watcher = place(blue, 50, 20);
    // The watcher fills the single observer slot of the guard standing straight opposite the
    // searcher, which forces the search on to the second guard.
    watcher.setEnemy(redLine[0]);
    watcher.setObserver(true);

    EXPECT_EQ(find(*blueLine[0], false), nullptr);
    EXPECT_EQ(find(*blueLine[0], true), redLine[1]) << "the first whose observer slot is free";
    // Dropping the enemy is enough to give the observer slot back; the observer flag is not
    // cleared by hand.
    watcher.setEnemy(nullptr);
    EXPECT_EQ(find(*blueLine[0], true), redLine[0]);
}

TEST_F(ArmySearchesTest, ASquadronOfOneTakesTheFirstAttackableEnemyInTheList)
{
    // The lone blue unit at x 60 stands right across from redLine[2], yet the expected answer is
    // redLine[0] at x 40: list order decides here, not distance.
    lines({60}, {40, 50, 60});
    EXPECT_EQ(find(*blueLine[0], false), redLine[0]);
    redLine[0]->set_visible_to_enemies(false);
    EXPECT_EQ(find(*blueLine[0], false), redLine[1]) << "a hidden unit is no candidate";
}

TEST_F(ArmySearchesTest, AnEnemyIsFoundInTheSquadronOfAnyEnemyWithinSightOrNoneAtAll)
{
    // Without these links findEnemyFor has no assigned squadron to look in and must find red
    // through what the scout sees.
    blue.setEnemySquadron(nullptr);
    red.setEnemySquadron(nullptr);
    CUnitInstance& scout = place(blue, 50, 50);
    scout.getPerception() = TUnitPerception{5.0f, 50.0f, 20.0f, 80.0f};
    CUnitInstance& raider = place(red, 50, 75);
    EXPECT_EQ(army().findEnemyFor(scout, false), nullptr) << "25 away, beyond 20";
    // From z 50 to z 68 is 18, inside the sight of 20 that the first position missed by 5.
    raider.set_position(TPoint(50, 0, 68));
    army().getUnitGrid().move(raider);
    EXPECT_EQ(army().findEnemyFor(scout, false), &raider);
    // The newcomer is 2.6 from the scout and shares its squadron. The raider is red's one unit, so
    // its own search for a friend ends with nullptr.
    place(blue, 52.6f, 50);
    EXPECT_EQ(army().findNearestFriend(scout, 5.0f), units.back().get());
    EXPECT_EQ(army().findNearestFriend(raider, 5.0f), nullptr);
    // The script's radius counts in whole units: 2.9 searches 2, which the
    // friend's body (radius below 0.6) does not reach.
    const auto nearestSquadron = [this](const char* radius) {
        // Lua's "and" stops at a nil squadron, so get_name() is called just when one was found and
        // a miss comes back as the text "nil". Unit 0 is the scout, placed first.
        return scripter().evaluate(
            std::string("return tostring(squadron_get_nearest_squadron(get_unit_by_id(0), ") + radius +
                ") and squadron_get_nearest_squadron(get_unit_by_id(0), " + radius + "):get_name())",
            "test");
    };
    EXPECT_EQ(nearestSquadron("2.9"), "nil");
    // 3.9 searches 3, which covers the friend's 2.6.
    EXPECT_EQ(nearestSquadron("3.9"), "blue");
}

// The search walks only the cells of squadrons that may hold enemies; the
// grid's boxes of those cells must follow every move and every change of
// squadron, or an enemy would go unseen.
TEST_F(ArmySearchesTest, TheEnemySearchSeesEnemiesThatMovedOrChangedSquadron)
{
    CSquadron& north = *army().createSquadron("north", 0, false, false);
    CSquadron& south = *army().createSquadron("south", 1, false, false);
    CUnitInstance& scout = place(north, 50, 50);
    scout.getPerception() = TUnitPerception{5.0f, 50.0f, 20.0f, 80.0f};
    CUnitInstance& raider = place(south, 90, 90);
    CUnitInstance& turncoat = place(north, 55, 50);
    CUnitGrid& grid = army().getUnitGrid();
    grid.refreshSquadronBoxes();
    EXPECT_EQ(army().findEnemyFor(scout, false), nullptr) << "the raider is far, the turncoat a friend";

    // No refresh of the boxes follows this move: the move alone has to stretch south's box to the
    // new cell, or the raider 12 away would be missed.
    raider.set_position(TPoint(50, 0, 62));
    grid.move(raider);
    EXPECT_EQ(army().findEnemyFor(scout, false), &raider) << "the raider's box followed it";

    // Sending the raider off and refreshing shrinks south's box to the far corner, so the next
    // search can succeed only if the change of squadron itself brings the turncoat's cell in.
    raider.set_position(TPoint(90, 0, 90));
    grid.move(raider);
    grid.refreshSquadronBoxes();
    turncoat.setSquadron(&south);
    south.rebuildUnits();
    EXPECT_EQ(army().findEnemyFor(scout, false), &turncoat) << "listed where it stood, now in south's box";
}

// The search asks the grid for the cells of the searcher's enemies by side:
// the squadrons' sides as their units were listed, every vehicle whatever its
// side, and the side a script gives a squadron whose units stand listed.
// Cells are 10 m: the scout stands in cell (0, 0), the raider in (9, 0), the
// rover in (4, 5) and the wagon in (5, 4).
TEST_F(ArmySearchesTest, TheEnemyCellsAreEveryOtherSidesAndEveryVehiclesWhateverChangedSide)
{
    CSquadron& north = *army().createSquadron("north", 0, false, false);
    CSquadron& south = *army().createSquadron("south", 1, false, false);
    CSquadron& east = *army().createSquadron("east", 2, false, false);
    CUnitInstance& scout = place(north, 5, 5);
    CUnitInstance& raider = place(south, 95, 5, PI_F);
    CUnitInstance& rover = place(east, 45, 55);
    // Built by hand because place() makes ordinary units. The wagon shares the rover's squadron
    // but stands in a diagonal cell, so a single box round both would cover the rover's cell too.
    units.push_back(std::make_unique<CParkedVehicle>());
    CUnitInstance& wagon = *units.back();
    EXPECT_TRUE(wagon.setCore(soldier));
    wagon.setSquadron(&east);
    wagon.set_position(TPoint(55, 0, 45));
    wagon.set_enabled(true);
    CUnitGrid& grid = army().getUnitGrid();
    grid.refreshSquadronBoxes();
    // Turns the unit's position into its grid cell and asks whether the enemy cells of the given
    // side contain it.
    const auto held = [&](int side, const CUnitInstance& unit) {
        int column = 0, row = 0;
        grid.getCell(unit.get_position(), column, row);
        return grid.enemyCellsOf(side).contains(column, row);
    };
    // Side 2 is the telling case: its own wagon is held while its own rover is not, so a vehicle
    // must count by its cell and not by its squadron's box. Side 3 has none of these three
    // squadrons and still gets the rover.
    const struct {
        int side;
        const CUnitInstance* unit;
        bool held;
    } cases[] = {
        {0, &scout, false}, {0, &raider, true}, {0, &rover, true}, {0, &wagon, true},
        {1, &raider, false}, {1, &scout, true}, {1, &rover, true}, {1, &wagon, true},
        {2, &rover, false}, {2, &wagon, true},  {2, &scout, true}, {3, &rover, true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(held(test.side, *test.unit), test.held)
            << "side " << test.side << ", unit at x " << test.unit->get_position().x;

    // Both need sight, since the scout searches first and the raider searches at the end.
    for (CUnitInstance* unit : {&scout, &raider})
        unit->getPerception() = TUnitPerception{5.0f, 50.0f, 20.0f, 80.0f};
    raider.set_position(TPoint(5, 0, 19));
    grid.move(raider);
    grid.refreshSquadronBoxes();
    EXPECT_EQ(army().findEnemyFor(scout, false), &raider);
    // Neither script call is followed by a refresh, so set_side itself must bring the enemy cells
    // up to date. After the first call both units are on side 0; after the second the scout is on
    // side 1 and they are enemies again.
    ASSERT_TRUE(scripter().runString("get_squadron('south'):set_side(0)", "test"));
    EXPECT_EQ(army().findEnemyFor(scout, false), nullptr) << "the raider is a friend now";
    ASSERT_TRUE(scripter().runString("get_squadron('north'):set_side(1)", "test"));
    EXPECT_EQ(army().findEnemyFor(raider, false), &scout) << "north's cell joined side 1's box";
}

// Refreshing the boxes skips the rows no unit stands in: a row's units must
// be counted through every add, move, removal and clearing.
TEST_F(ArmySearchesTest, RefreshedBoxesFindEveryListedUnitWhateverRowItMovedTo)
{
    CSquadron& north = *army().createSquadron("north", 0, false, false);
    CUnitInstance& first = place(north, 10, 10);
    CUnitInstance& second = place(north, 10, 80);
    CUnitGrid& grid = army().getUnitGrid();
    // Refreshes before it looks, so the box reflects the units listed at that moment. A squadron
    // missing from the map yields a default box, which counts as empty.
    const auto boxOfNorth = [&] {
        grid.refreshSquadronBoxes();
        const auto found = grid.getSquadronBoxes().find(&north);
        return found == grid.getSquadronBoxes().end() ? CUnitGrid::TCellBox() : found->second;
    };
    const auto rowOf = [&](const CUnitInstance& unit) {
        int column = 0, row = 0;
        grid.getCell(unit.get_position(), column, row);
        return row;
    };
    const int firstRow = rowOf(first), secondRow = rowOf(second);
    // With both units in one row the checks below would pass without proving anything, so the test
    // stops here.
    ASSERT_LT(firstRow, secondRow);
    EXPECT_EQ(boxOfNorth().maxRow, secondRow);

    second.set_position(TPoint(20, 0, 10));
    grid.move(second);
    EXPECT_EQ(boxOfNorth().maxRow, firstRow) << "the row left is empty";
    second.set_position(TPoint(20, 0, 80));
    grid.move(second);
    EXPECT_EQ(boxOfNorth().maxRow, secondRow) << "the row come back to is counted again";
    grid.remove(second);
    grid.remove(second);
    EXPECT_EQ(boxOfNorth().maxRow, firstRow) << "a second removal takes nothing more";
    // Clearing drops first as well. Only second is added back, so minRow must be its row; if first
    // were still counted, minRow would stay at firstRow.
    grid.clear();
    EXPECT_TRUE(boxOfNorth().isEmpty());
    grid.add(second);
    EXPECT_EQ(boxOfNorth().minRow, secondRow) << "a cleared row is counted from nothing";
}

TEST_F(ArmySearchesTest, TheNearestEngageableIsOneThatCanBeAttackedBeforeANearerOneToObserve)
{
    CCoreUnit guard = makeCore("guard", 0);
    guard.maxObserverSlots = 1;
    CUnitInstance& fighter = place(blue, 50, 50);
    // The shielded unit is 1 away but can merely be observed; the open one is 3 away and can be
    // attacked, so it wins even when observing is allowed.
    CUnitInstance& shielded = place(red, guard, 51, 50);
    CUnitInstance& open = place(red, 53, 50);
    EXPECT_EQ(army().findNearestEngageable(fighter, true), &open);
    EXPECT_EQ(army().findNearestEngageable(fighter, false), &open);
    open.receiveDamage(500.0f, 0.0f, nullptr);
    EXPECT_EQ(army().findNearestEngageable(fighter, true), &shielded) << "the dead are never found";
    EXPECT_EQ(army().findNearestEngageable(fighter, false), nullptr);
}

TEST_F(ArmySearchesTest, TheNearestVehicleIsHorizontallyNearestAndNoneForARider)
{
    CUnitInstance& walker = place(blue, 50, 50);
    // The id is the unit's index in units, and the army is told of it under that id. The vehicle
    // joins red, so the blue walker finds it whatever its side.
    const auto park = [this](float x, float y, float z) -> CUnitInstance& {
        units.push_back(std::make_unique<CParkedVehicle>());
        CUnitInstance& vehicle = *units.back();
        EXPECT_TRUE(vehicle.setCore(soldier));
        vehicle.setNetId(int(units.size()) - 1);
        army().setUnit(vehicle.get_net_id(), &vehicle);
        vehicle.setSquadron(&red);
        vehicle.set_position(TPoint(x, y, z));
        vehicle.set_enabled(true);
        return vehicle;
    };
    park(54, 0, 50);
    // Horizontally 2 away against 4 for the first, but about 30 in a straight line: height must be
    // left out of the radius of 10 as well as out of the comparison.
    CUnitInstance& high = park(52, 30, 50);
    EXPECT_EQ(army().findNearestVehicle(walker, 10.0f), &high) << "height does not count";
    CVehicleLink seat;
    walker.setVehicleLink(&seat);
    EXPECT_EQ(army().findNearestVehicle(walker, 10.0f), nullptr);
    // The link is a local variable while the walker lives on in units, so it must be let go before
    // the test ends.
    walker.setVehicleLink(nullptr);
    EXPECT_EQ(army().findNearestVehicle(high, 10.0f), nullptr) << "a vehicle looks for none";
}

TEST_F(ArmySearchesTest, AttackersOfAUnitIncludeItsObserversOnlyWhenAsked)
{
    CUnitInstance& target = place(red, 50, 50);
    CUnitInstance& attacker = place(blue, 50, 52);
    CUnitInstance& observer = place(blue, 52, 52);
    // A bystander of the same squadron with no enemy set, which neither list may contain.
    place(blue, 48, 52);
    attacker.setEnemy(&target);
    observer.setEnemy(&target);
    observer.setObserver(true);
    std::vector<CUnitInstance*> found;
    army().getAttackersOf(target, found, false);
    EXPECT_EQ(found, std::vector<CUnitInstance*>{&attacker});
    found.clear();
    army().getAttackersOf(target, found, true);
    EXPECT_EQ(found, (std::vector<CUnitInstance*>{&attacker, &observer}));

    // Unit 0 is the target. Clearing is asked of the one under attack and must release both sides:
    // the enemy and observer flag of those on it, and its own slot counts.
    ASSERT_TRUE(scripter().runString("get_unit_by_id(0):clear_enemies()", "test"));
    EXPECT_EQ(attacker.getEnemy(), nullptr);
    EXPECT_EQ(observer.getEnemy(), nullptr);
    EXPECT_FALSE(observer.isObserver());
    EXPECT_EQ(target.getAttackersCount(), 0);
    EXPECT_EQ(target.getObserversCount(), 0);
}

TEST_F(ArmySearchesTest, ReassigningEnemiesGivesEveryUnitItsMatchAcrossTheField)
{
    lines({40, 60}, {40, 60});
    // Too short-sighted to see red unless the search widens the sight.
    for (CUnitInstance* unit : blueLine) {
        unit->getPerception().fullRadiusInCombat = 1.0f;
        unit->getPerception().visionDepth = 1.0f;
    }
    // Unit 2 is blue's first, because lines() places red's two units before it.
    ASSERT_TRUE(scripter().runString("get_unit_by_id(2):get_squadron():reassing_enemies_from_enemy_squadron()", "test"));
    EXPECT_EQ(blueLine[0]->getEnemy(), redLine[0]);
    EXPECT_EQ(blueLine[1]->getEnemy(), redLine[1]);
    EXPECT_FLOAT_EQ(blueLine[0]->getPerception().fullRadiusInCombat, 1.0f) << "the sight comes back";
    // Red stands 20 away, so with the sight of 1 restored the same search finds nobody; the
    // matches above came from the widened sight.
    EXPECT_EQ(army().findEnemyInSquadron(*blueLine[0], red, true), nullptr);
}

} // namespace
