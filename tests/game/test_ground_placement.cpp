// Placing elements on the ground and on walkable tops through the game's
// collision grid, the move test, and the volume events of units. Without an
// engine the terrain lies at height 0 everywhere.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/BoundingVol.h"
#include "engine/math/SpatialElem.h"
#include "game/GameFixture.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "engine/support/XMLAttributes.h"
#include "game/waypoints/PolygonShape.h"
#include "game/script/EventDispatcher.h"
#include "game/script/Scripter.h"

namespace {

// A flat walkable top (or a blocking wall) over the rectangle, at `height`.
std::unique_ptr<CPolygonShape> makeTop(const std::string& name, float x0, float z0, float x1, float z1, float height,
                                       bool blocking = false)
{
    auto shape = std::make_unique<CPolygonShape>();
    shape->setName(name);
    // Counter-clockwise seen from above, so the normals point inwards.
    for (const TPoint& p : {TPoint(x0, height, z0), TPoint(x0, height, z1), TPoint(x1, height, z1), TPoint(x1, height, z0)})
        shape->addVertex(p);
    shape->close(blocking, true);
    return shape;
}

// A volume: a box in the horizontal plane that a unit's circle enters.
class CTestVolume : public CCollisionShape {
public:
    CTestVolume(std::string name, float x0, float z0, float x1, float z1)
        : name(std::move(name)), box(TPoint(x0, 0.0f, z0), TPoint(x1, 10.0f, z1))
    {
    }
    bool containsPoint(const TPoint& p, float radius) const override
    {
        return p.x + radius > box.min.x && p.x - radius < box.max.x && p.z + radius > box.min.z &&
               p.z - radius < box.max.z;
    }
    bool pushOut(CSpatialElem&) override { return false; }
    void getBox(CVolAABBox& out) const override { out = box; }
    const std::string& getName() const override { return name; }
    int getShapeKind() const override { return COLLISION_SHAPE_VOLUME; }

private:
    std::string name;
    CVolAABBox box;
};

// A post that stops every step that ends within a metre of it.
class CTestPost : public CTestVolume {
public:
    CTestPost() : CTestVolume("post", 9.0f, -1.0f, 11.0f, 1.0f) { setId(7); }
    bool clipSegment(CSpatialElem& element) override { return containsPoint(element.get_position(), 0.0f); }
    int getId() const override { return id; }
    void setId(int value) override { id = value; }

private:
    int id = -2;
};

// An automatically picked item definition named "sword" that takes a second
// to take, so a unit walking in starts a take that the test can see.
void defineSword(CItemManager& items)
{
    CXMLAttributes definition;
    definition.setString("name", "sword");
    definition.setBool("automatic_pick", true);
    definition.setFloat("time_to_take", 1.0f);
    ASSERT_NE(items.defineCore(definition), nullptr);
}

class CGroundPlacementTestSquadron : public CSquadron {
public:
    CGroundPlacementTestSquadron() : CSquadron("red") {}
};

class CGroundPlacementTestUnit : public CUnitInstance {
public:
    CGroundPlacementTestUnit() { setNetId(5); }
    bool has_died() const override { return false; }
    void setDied(bool) override {}
    void installDirector(int) override {}
    CSquadron* getSquadron() const override { return squadron; }
    float get_radius() const override { return 0.5f; }
    CSquadron* squadron = nullptr;
};

// An element placed above every shape, or one that stays on the terrain.
class CTestElement : public CSpatialElem {
public:
    bool ignoresSupports() const override { return keepsToTerrain; }
    bool keepsToTerrain = false;
};

class CEventJournal : public CEventReceiver {
public:
    explicit CEventJournal(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            CEvent event;
            event.setName("%s", name.c_str());
            subscribe(event);
        }
    }
    void receive(const CEvent& event) override { received.push_back(event.getName()); }
    std::string getName() const override { return "journal"; }
    std::vector<std::string> received;
};

class GroundPlacementTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        grid().init(TPoint(-64, 0, -64), TPoint(64, 0, 64), 4);
    }
    CCollisionGrid& grid() { return *game->getCollisionGrid(); }
    CPolygonShape& add(std::unique_ptr<CPolygonShape> shape)
    {
        shapes.push_back(std::move(shape));
        game->registerInCollisionGrid(shapes.back().get());
        return *shapes.back();
    }
    // The unit steps from where it stands to (x, 0, z); its volume test runs.
    void walk(CGroundPlacementTestUnit& unit, float x, float z)
    {
        unit.set_position(TPoint(x, 0.0f, z));
        game->updateUnitPosition(unit, unit.getLastVolumeName());
    }

    std::vector<std::unique_ptr<CPolygonShape>> shapes;
};

} // namespace

TEST_F(GroundPlacementTest, ElementsSettleOnTheHighestWalkableTopOrOnTheTerrain)
{
    CPolygonShape& deck = add(makeTop("deck", 0, 0, 4, 4, 3.0f));
    CPolygonShape& roof = add(makeTop("roof", 2, 2, 6, 6, 5.0f));
    add(makeTop("wall", 10, 0, 12, 4, 8.0f, true));
    add(makeTop("cellar", 20, 0, 24, 4, -2.0f));
    add(makeTop("flush", 30, 0, 34, 4, 0.0f));
    const struct {
        TPoint at;
        bool keepsToTerrain;
        float height;
        const CCollisionShape* support;
        float groundHeight; // what any placed object finds there
    } cases[] = {
        {{1, 9, 1}, false, 3.0f, &deck, 3.0f},
        {{3, -4, 3}, false, 5.0f, &roof, 5.0f}, // both tops: the higher one
        {{5, 0, 5}, false, 5.0f, &roof, 5.0f},
        {{3, 9, 3}, true, 0.0f, nullptr, 5.0f},    // keeps to the terrain
        {{11, 9, 1}, false, 0.0f, nullptr, 0.0f},  // blocking: never stood on
        {{21, 9, 1}, false, 0.0f, nullptr, 0.0f},  // below the terrain
        {{31, 9, 1}, false, 0.0f, nullptr, 0.0f},  // at height 0
        {{8, 9, 8}, false, 0.0f, nullptr, 0.0f},   // open ground
        {{99, 9, 99}, false, 0.0f, nullptr, 0.0f}, // outside the grid
    };
    for (const auto& c : cases) {
        CTestElement element;
        element.keepsToTerrain = c.keepsToTerrain;
        element.set_position(c.at);
        element.setSupport(c.keepsToTerrain ? nullptr : &deck); // a stale support is dropped
        game->placeOnGround(element);
        EXPECT_FLOAT_EQ(element.get_position().y, c.height) << c.at;
        EXPECT_FLOAT_EQ(element.get_position().x, c.at.x) << c.at;
        EXPECT_EQ(element.getSupport(), c.support) << c.at;
        EXPECT_FLOAT_EQ(game->getGroundHeight(element), c.height) << c.at;
        EXPECT_FLOAT_EQ(game->getGroundHeight(c.at), c.groundHeight) << "the camera's ground, " << c.at;
    }
}

TEST_F(GroundPlacementTest, MovedElementsFollowTheirSupportAndReportCellChanges)
{
    CPolygonShape& deck = add(makeTop("deck", 0, 0, 40, 4, 3.0f));
    CTestElement element;
    element.set_position(TPoint(1, 0, 1));
    game->placeOnGround(element);
    ASSERT_EQ(element.getSupport(), &deck);

    element.set_position(TPoint(2, 0, 1));
    EXPECT_FALSE(game->updateElemPosition(element)) << "same cell";
    EXPECT_FLOAT_EQ(element.get_position().y, 3.0f);
    element.set_position(TPoint(35, 0, 1));
    EXPECT_TRUE(game->updateElemPosition(element)) << "cells are 32 wide";
    EXPECT_FLOAT_EQ(element.get_position().y, 3.0f);

    bool onSupport = true;
    element.setSupport(nullptr);
    EXPECT_FLOAT_EQ(game->getGroundHeightAndSupport(element, onSupport), 0.0f);
    EXPECT_FALSE(onSupport);
    CPolygonShape& flush = add(makeTop("flush", 0, 10, 4, 14, 0.0f));
    element.setSupport(&flush);
    EXPECT_FLOAT_EQ(game->getGroundHeightAndSupport(element, onSupport), 0.0f);
    EXPECT_FALSE(onSupport) << "a support level with the terrain";
    element.setSupport(&deck);
    EXPECT_FLOAT_EQ(game->getGroundHeightAndSupport(element, onSupport), 3.0f);
    EXPECT_TRUE(onSupport);
}

TEST_F(GroundPlacementTest, MoveTestAnswersTheShapeHitUnlessTheStepEndsUnderground)
{
    CTestPost post;
    game->registerInCollisionGrid(&post);
    const struct {
        TPoint from, to;
        int result;
        float height;
    } cases[] = {
        {{0, 2, 0}, {10, 2, 0}, 7, 2.0f},   // into the post
        {{0, 2, 0}, {5, 2, 0}, -1, 2.0f},   // short of it
        {{0, 2, 0}, {10, -1, 0}, -3, 0.0f}, // into it, but below the ground
        {{0, 2, 0}, {5, 0, 0}, -3, 0.0f},   // on the ground counts as below
    };
    for (const auto& c : cases) {
        CTestElement element;
        element.set_position(c.from);
        element.set_position(c.to);
        EXPECT_EQ(game->testMoveCollision(element), c.result) << c.from << " -> " << c.to;
        EXPECT_FLOAT_EQ(element.get_position().y, c.height) << c.from << " -> " << c.to;
    }
}

TEST_F(GroundPlacementTest, UnitsRaiseVolumeEventsAndQueueTheShapesHooks)
{
    CTestVolume gate("gate", 0, 0, 4, 4);
    game->registerInCollisionGrid(&gate);
    CGroundPlacementTestSquadron squadron;
    CGroundPlacementTestUnit unit;
    unit.squadron = &squadron;
    unit.set_position(TPoint(-5, 0, 2));
    CEventJournal journal({"VOL_0_gate_red", "VOL_0_gate_", "VOL_1_gate_red", "VOL_1_gate_"});
    CScripter& scripter = *game->getScripter();
    ASSERT_TRUE(scripter.runString("hooks = ''\n"
                                   "function get_unit_by_id(id) return id end\n"
                                   "function on_collision_enter_gate(unit) hooks = hooks .. 'in' .. unit .. ' ' end\n"
                                   "function on_collision_exit_gate(unit) hooks = hooks .. 'out' .. unit .. ' ' end",
                                   "test"));

    walk(unit, -1, 2); // the circle reaches the gate
    walk(unit, 2, 2);  // still inside
    walk(unit, 7, 2);  // out
    walk(unit, 2, 2);  // and back
    scripter.runQueuedScripts();
    EXPECT_EQ(journal.received, (std::vector<std::string>{"VOL_0_gate_red", "VOL_0_gate_", "VOL_1_gate_red",
                                                          "VOL_1_gate_", "VOL_0_gate_red", "VOL_0_gate_"}));
    EXPECT_EQ(scripter.evaluate("return hooks", "test"), "in5 out5 in5 ");
    EXPECT_EQ(unit.getLastVolumeName(), "gate");

    // Out without a step the volume test saw, then in again: the gate is still
    // the last volume entered, so no second enter event.
    journal.received.clear();
    unit.set_position(TPoint(30, 0, 30));
    unit.set_position(TPoint(30, 0, 30));
    walk(unit, 2, 2);
    EXPECT_TRUE(journal.received.empty());

    // A disabled gate is not seen at all.
    gate.enabled = false;
    walk(unit, 9, 2);
    walk(unit, 2, 2);
    EXPECT_TRUE(journal.received.empty());
}

TEST_F(GroundPlacementTest, EnteringAnItemStartsPickingItWithoutHooksOrEvents)
{
    CItemManager items;
    defineSword(items);
    CItemInstance* item = items.addItem(TPoint(20, 0, 0), "sword", "");
    ASSERT_NE(item, nullptr);
    CGroundPlacementTestUnit unit;
    unit.set_position(TPoint(15, 0, 0));
    CEventJournal journal({"VOL_0_sword_", "VOL_1_sword_"});
    CScripter& scripter = *game->getScripter();
    ASSERT_TRUE(scripter.runString("hooks = 0\n"
                                   "function on_collision_enter_sword() hooks = hooks + 1 end\n"
                                   "function on_collision_exit_sword() hooks = hooks + 1 end",
                                   "test"));
    walk(unit, 20, 0);
    EXPECT_EQ(item->getPicker(), &unit);
    EXPECT_EQ(unit.getLastVolumeName(), "") << "an item is never the last volume";
    walk(unit, 25, 0);
    scripter.runQueuedScripts();
    EXPECT_EQ(item->getPicker(), &unit) << "leaving is noticed by the item's own update, not by the volume test";
    EXPECT_TRUE(journal.received.empty());
    EXPECT_EQ(scripter.evaluate("return hooks", "test"), "0");
}

// An item restored from a saved game or a server's status is in the grid
// that the volume test walks.
TEST_F(GroundPlacementTest, ARestoredAutomaticItemIsTheShapeUnitsWalkInto)
{
    CItemManager items;
    defineSword(items);
    CItemInstance* item = items.setItem(0, TPoint(20, 0, 0), "sword", "", true, 0, 0.0f, nullptr);
    ASSERT_NE(item, nullptr);
    CGroundPlacementTestUnit unit;
    unit.set_position(TPoint(15, 0, 0));
    walk(unit, 20, 0);
    EXPECT_EQ(item->getPicker(), &unit);
}

// The grid finds a shape's entries by its box: an item moved across cells,
// or whose box changed, leaves no entry behind once it is destroyed.
TEST_F(GroundPlacementTest, AnAutomaticItemMovedAndDeletedLeavesNoEntryInTheGrid)
{
    CItemManager items;
    defineSword(items);
    CItemInstance* item = items.addItem(TPoint(-40, 0, -40), "sword", "");
    ASSERT_NE(item, nullptr);
    item->set_position(TPoint(40, 0, 40));
    item->set_mesh("");
    auto entries = [&] {
        std::vector<CCollisionShape*> all;
        grid().collectAll(all);
        return std::count(all.begin(), all.end(), static_cast<CCollisionShape*>(item));
    };
    EXPECT_GE(entries(), 1);
    CGroundPlacementTestUnit unit;
    unit.set_position(TPoint(35, 0, 40));
    walk(unit, 40, 40);
    EXPECT_EQ(item->getPicker(), &unit) << "found where it now lies";
    items.deleteItem(0);
    items.update(0.0f);
    EXPECT_EQ(entries(), 0);
}
