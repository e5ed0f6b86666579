#include <algorithm>
#include <cmath>
#include <set>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/Texture.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"

namespace {

class GridUnit : public CUnitInstance {
public:
    GridUnit(int id, float x, float z, float radius, CSquadron* squadron, bool dead = false)
        : squadron(squadron), dead(dead)
    {
        setNetId(id);
        setRadius(radius);
        set_position(TPoint(x, 0.0f, z));
    }
    bool has_died() const override { return dead; }
    void setDied(bool value) override { dead = value; }
    void installDirector(int) override {}
    CSquadron* getSquadron() const override { return squadron; }

private:
    CSquadron* squadron;
    bool dead;
};

class PlainSquadron : public CSquadron {
public:
    using CSquadron::CSquadron;
};

std::vector<int> ids(const std::vector<CUnitInstance*>& units)
{
    std::vector<int> result;
    for (const CUnitInstance* unit : units)
        result.push_back(unit->get_net_id());
    std::sort(result.begin(), result.end());
    return result;
}

// A 100 x 100 ground in 10 cells a side, so cells are 10 wide.
class UnitGridTest : public ::testing::Test {
protected:
    void SetUp() override { grid.init(TPoint(0.0f, 0.0f, 0.0f), TPoint(100.0f, 5.0f, 100.0f), 10); }

    GridUnit& place(int id, float x, float z, float radius, CSquadron* squadron, bool dead = false)
    {
        units.push_back(std::make_unique<GridUnit>(id, x, z, radius, squadron, dead));
        grid.add(*units.back());
        return *units.back();
    }
    std::vector<int> query(float x, float z, float radius, const CSquadron* squadron, bool includeDead = false)
    {
        std::vector<CUnitInstance*> found;
        grid.collectInCircle(TPoint(x, 0.0f, z), radius, TSquadronFilter{squadron}, includeDead, found);
        return ids(found);
    }

    CUnitGrid grid;
    PlainSquadron red{"red"}, blue{"blue"};
    std::vector<std::unique_ptr<GridUnit>> units;
};

} // namespace

TEST_F(UnitGridTest, CellsAreTruncatedAndClampedToTheGrid)
{
    const struct {
        float x, z;
        int column, row;
    } cases[] = {
        {0.0f, 0.0f, 0, 0},     {9.99f, 10.0f, 0, 1}, {55.0f, 31.0f, 5, 3},
        {-40.0f, 250.0f, 0, 9}, {100.0f, 99.9f, 9, 9},
    };
    for (const auto& c : cases) {
        int column = -1, row = -1;
        grid.getCell(TPoint(c.x, 7.0f, c.z), column, row);
        EXPECT_EQ(column, c.column) << c.x;
        EXPECT_EQ(row, c.row) << c.z;
    }
}

TEST_F(UnitGridTest, CircleQueryFindsTheLivingUnitsOfOneSquadronTouchingIt)
{
    place(1, 50.0f, 50.0f, 1.0f, &red);          // at the centre
    place(2, 55.5f, 50.0f, 0.6f, &red);          // 5.5 away, touches by its radius
    place(3, 55.5f, 50.0f, 0.4f, &red);          // same place, too thin to reach
    place(4, 51.0f, 51.0f, 1.0f, &blue);         // another squadron
    place(5, 49.0f, 50.0f, 1.0f, &red, true);    // dead
    place(6, 50.0f, 44.0f, 0.0f, &red);          // exactly radius + 1 away: not touching
    place(7, 50.0f, 45.5f, 0.0f, &red);          // just inside
    place(8, 90.0f, 90.0f, 50.0f, &red);         // far cell, but its radius reaches back

    EXPECT_EQ(query(50.0f, 50.0f, 5.0f, &red), (std::vector<int>{1, 2, 7}));
    EXPECT_EQ(query(50.0f, 50.0f, 5.0f, &red, true), (std::vector<int>{1, 2, 5, 7}));
    EXPECT_EQ(query(50.0f, 50.0f, 5.0f, &blue), (std::vector<int>{4}));
    EXPECT_TRUE(query(20.0f, 20.0f, 3.0f, &red).empty());
}

TEST_F(UnitGridTest, CellsWhollyInsideTheCircleNeedNoDistanceTest)
{
    // The cell (2, 2) spans 20..30: its farthest corner from (25, 25) is
    // about 7.07 away, inside a radius of 8, so a unit listed there counts
    // even where its body would not reach the circle.
    GridUnit& unit = place(1, 25.0f, 25.0f, 0.0f, &red);
    unit.set_position(TPoint(95.0f, 0.0f, 95.0f)); // moved but not yet refreshed in the grid
    EXPECT_EQ(query(25.0f, 25.0f, 8.0f, &red), (std::vector<int>{1}));
    // A radius that leaves the corner outside makes it a border cell.
    EXPECT_TRUE(query(25.0f, 25.0f, 7.0f, &red).empty());
}

TEST_F(UnitGridTest, VisionQueryFindsWhatTheViewerSeesWithinItsDepthAndAperture)
{
    // The viewer at (50, 50) sees 20 far within 45 degrees of its yaw.
    GridUnit& viewer = place(1, 50.0f, 50.0f, 0.5f, &red);
    viewer.getPerception().visionDepth = 20.0f;
    viewer.getPerception().visionAperture = 90.0f;
    place(2, 50.0f, 55.0f, 0.5f, &blue);       // straight ahead along +z
    place(3, 50.0f, 75.0f, 0.5f, &blue);       // ahead, beyond the depth
    place(4, 55.0f, 60.0f, 0.5f, &red);        // 27 degrees off +z
    place(5, 65.0f, 55.0f, 0.5f, &blue);       // 72 degrees off +z, 18 off +x
    place(6, 50.0f, 40.0f, 0.5f, &blue);       // behind, facing +z
    place(7, 48.0f, 58.0f, 0.5f, &blue, true); // dead, ahead
    place(8, 90.0f, 50.0f, 0.5f, &blue);       // along +x, beyond the depth
    const struct {
        float yaw;
        bool includeDead;
        std::vector<int> seen;
    } cases[] = {
        {0.0f, false, {1, 2, 4}},
        {0.0f, true, {1, 2, 4, 7}},
        {float(M_PI) / 2.0f, false, {5}},
        {float(M_PI), false, {6}},
    };
    for (const auto& c : cases) {
        viewer.set_yaw(c.yaw);
        std::vector<CUnitInstance*> found;
        grid.queryVision(viewer, TAnyUnitFilter(), c.includeDead, found);
        EXPECT_EQ(ids(found), c.seen) << "yaw " << c.yaw << " dead " << c.includeDead;
    }
    viewer.set_yaw(0.0f);
    std::vector<CUnitInstance*> found;
    grid.queryVision(viewer, TSquadronFilter{&blue}, false, found);
    EXPECT_EQ(ids(found), (std::vector<int>{2})) << "the filter applies as well";
}

TEST_F(UnitGridTest, UnitsFollowTheirMovesAndLeaveOnRemoval)
{
    GridUnit& unit = place(1, 5.0f, 5.0f, 0.5f, &red);
    grid.add(unit); // listed once, not twice
    EXPECT_EQ(query(5.0f, 5.0f, 2.0f, &red), (std::vector<int>{1}));

    unit.set_position(TPoint(75.0f, 0.0f, 35.0f));
    grid.move(unit);
    EXPECT_EQ(unit.getGridRecord().column, 7);
    EXPECT_EQ(unit.getGridRecord().row, 3);
    EXPECT_TRUE(query(5.0f, 5.0f, 2.0f, &red).empty());
    EXPECT_EQ(query(75.0f, 35.0f, 2.0f, &red), (std::vector<int>{1}));

    unit.set_position(TPoint(5.0f, 0.0f, 5.0f));
    grid.add(unit); // a listed unit adds by moving, never appearing in two cells
    EXPECT_TRUE(query(75.0f, 35.0f, 2.0f, &red).empty());

    grid.remove(unit);
    EXPECT_FALSE(unit.getGridRecord().registered);
    EXPECT_TRUE(query(5.0f, 5.0f, 2.0f, &red).empty());
    grid.move(unit); // an unlisted unit stays out
    EXPECT_TRUE(query(5.0f, 5.0f, 2.0f, &red).empty());
}

TEST_F(UnitGridTest, LayingTheGridAnewLeavesOldRecordsHarmless)
{
    GridUnit& unit = place(1, 95.0f, 95.0f, 0.5f, &red);
    grid.init(TPoint(0.0f, 0.0f, 0.0f), TPoint(10.0f, 0.0f, 10.0f), 2);
    grid.remove(unit); // its old cell lies past the new grid
    unit.set_position(TPoint(9.0f, 0.0f, 9.0f));
    grid.add(unit);
    EXPECT_EQ(query(9.0f, 9.0f, 1.0f, &red), (std::vector<int>{1}));
    grid.clear();
    EXPECT_TRUE(query(9.0f, 9.0f, 1.0f, &red).empty());
}

// Against every unit tested one by one: a query finds every unit that the
// filter accepts and whose centre lies within the radius, and nothing whose
// body stays outside the circle.
TEST_F(UnitGridTest, FilteredCircleQueriesAgreeWithTestingEveryUnit)
{
    blue.side = 1;
    uint32_t seed = 12345;
    const auto next = [&seed](float range) {
        seed = seed * 1103515245u + 12345u;
        return range * float((seed >> 8) & 0xFFFF) / 65536.0f;
    };
    for (int id = 0; id < 300; ++id) {
        GridUnit& unit = place(id, next(100.0f), next(100.0f), 0.2f + next(0.8f), id % 3 ? &red : &blue, id % 7 == 0);
        unit.setNeutral(id % 11 == 0);
    }
    const CUnitInstance& reference = *units[1];
    const auto check = [&](const char* name, auto filter) {
        for (int circle = 0; circle < 40; ++circle) {
            const TPoint centre(next(100.0f), 3.0f, next(100.0f));
            const float radius = 1.0f + next(25.0f);
            const bool includeDead = circle % 2 == 1;
            std::set<CUnitInstance*> found;
            grid.collectInCircle(centre, radius, filter, includeDead, found);
            for (const auto& unit : units) {
                const float distance = std::hypot(unit->get_position().x - centre.x, unit->get_position().z - centre.z);
                const bool wanted = (includeDead || !unit->has_died()) && filter(*unit);
                if (wanted && distance <= radius) {
                    EXPECT_EQ(found.count(unit.get()), 1u) << name << " unit " << unit->get_net_id() << " circle " << circle;
                }
                if (found.count(unit.get())) {
                    EXPECT_TRUE(wanted && distance < radius + unit->getRadius())
                        << name << " unit " << unit->get_net_id() << " circle " << circle;
                }
            }
        }
    };
    check("any", TAnyUnitFilter());
    check("enemies", TEnemyOfFilter{&reference});
    check("friends", TFriendOfFilter{&reference});
    check("neutral", TNeutralFilter());
    check("others not red", TAndFilter<TExcludeUnitFilter, TNotFilter<TSquadronFilter>>{{&reference}, {{&red}}});

    size_t enemies = 0;
    for (const auto& unit : units)
        enemies += TEnemyOfFilter{&reference}(*unit);
    EXPECT_GT(enemies, 50u) << "the layout has enemies to find";
    EXPECT_FALSE(TFriendOfFilter{&reference}(*units[0])) << "a neutral unit is nobody's friend";
}

using GameGridTest = GameFixture;

TEST_F(GameGridTest, TheGameHandsOutTheArmyManagersGridAndSides)
{
    CArmyManager& army = *game->getArmyManager();
    EXPECT_EQ(game->getUnitGrid(), &army.getUnitGrid());
    EXPECT_TRUE(game->getSides().empty());
    EXPECT_EQ(game->getSideById(0), nullptr) << "no sides at all";

    army.createSide("north", TSideDef{"", 0xFF2040C0u, "", 0.0f});
    army.createSide("south", TSideDef{"", 0xFFC04020u, "", 0.0f});
    army.createSide("late", TSideDef());
    ASSERT_EQ(game->getSides().size(), 3u);
    EXPECT_EQ(game->getSideById(1), nullptr) << "without an engine no emblem is loaded";
    EXPECT_EQ(game->getSideById(7), nullptr);
    EXPECT_EQ(game->getSideById(-1), nullptr);
    EXPECT_EQ(army.getSideName(1), "south");
    EXPECT_EQ(army.getSideName(-1), "");
    EXPECT_EQ(army.getSideColor(0), 0xFF2040C0u);
}
