/*
 * These tests check which unit a scanner picks along a line through a small grid of units, and
 * what happens to the picked unit's highlight. The fixture lays player, guard, ally and raider on
 * the x axis, so that the filter, the squadron and the owner tag decide the target rather than the
 * geometry. Tests go through scan(), which sets up the shared scanner and reads back its target.
 * The scanner keeps its target between scans, so one scan can be tested for clearing the highlight
 * that an earlier one set.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/army/Squadron.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"
#include "game/army/PlayerTargetMarker.h"

namespace {

// A unit whose body is a sphere of its radius around its position.
class CBodyUnit : public CUnitInstance {
public:
    CBodyUnit(CSquadron* squadron, float x, float z) : squadron(squadron)
    {
        set_position(TPoint(x, 0.0f, z));
        setRadius(0.5f);
    }
    bool has_died() const override { return false; }
    void setDied(bool) override {}
    void installDirector(int) override {}
    CSquadron* getSquadron() const override { return squadron; }
    bool intersectsSegment(const TPoint& start, const TPoint& delta) const override
    {
        const TPoint toCentre = get_position() - start;
        // The centre is projected on the segment and the share clamped to 0..1, so a unit behind
        // the start or past the end is measured from that end. From x = 1 to x = 20 the raider at
        // 12 gives 11 * 19 / 361, about 0.58, which lands on x = 12. The delta must not be zero,
        // as its square is the divisor.
        const float along = std::max(0.0f, std::min(1.0f, (toCentre * delta) / (delta * delta)));
        const TPoint nearest = start + delta * along;
        const TPoint gap = get_position() - nearest;
        // Squares are compared, which spares a root: the raider at z = 6 gives 36 against 0.25 and
        // is missed.
        return gap * gap <= getRadius() * getRadius();
    }

    CSquadron* squadron;
};

// The player's unit of "guards" (side 0) at the origin scans along +x, past
// a guard, an ally of "allies" (side 0, owned by tag 4) and a raider (side 1).
class UnitScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        allies.ownerTagId = 4;
        raiders.side = 1;
        grid.init(TPoint(-50, 0, -50), TPoint(50, 0, 50), 10);
        player = &add(guards, 0, 0);
        guard = &add(guards, 4, 0);
        ally = &add(allies, 8, 0);
        raider = &add(raiders, 12, 0);
        add(raiders, 12, 6); // beside the segment: never hit
    }
    CBodyUnit& add(CSquadron& squadron, float x, float z)
    {
        units.push_back(std::make_unique<CBodyUnit>(&squadron, x, z));
        grid.add(*units.back());
        return *units.back();
    }
    CUnitInstance* scan(int filter, int tag = -1)
    {
        scanner.changeFilter(filter);
        scanner.setSquadron(&guards);
        scanner.setOwnerTag(tag);
        scanner.chooseTarget(TPoint(1, 0, 0), TPoint(20, 0, 0), *player, grid);
        return scanner.getTarget();
    }

    CSquadron guards{"guards"}, allies{"allies"}, raiders{"raiders"};
    CUnitGrid grid;
    // Units are held by pointer so that their addresses stay valid when the vector grows; the grid
    // and the four pointers below refer to them.
    std::vector<std::unique_ptr<CBodyUnit>> units;
    CBodyUnit* player = nullptr;
    CBodyUnit* guard = nullptr;
    CBodyUnit* ally = nullptr;
    CBodyUnit* raider = nullptr;
    CPlayerTargetMarker scanner;
};

} // namespace

TEST_F(UnitScanTest, EachFilterPicksItsKindOfUnitOnTheSegmentAndHighlightsIt)
{
    const struct {
        int filter;
        int ownerTag;
        CUnitInstance* expected;
        int highlight;
    } cases[] = {
        {CUnitScan::ENEMIES, -1, raider, CUnitScan::kEnemyHighlight},
        {CUnitScan::ALLIES, -1, ally, CUnitScan::kFriendHighlight},
        {CUnitScan::ALLIES, 4, ally, CUnitScan::kFriendHighlight},
    };
    for (const auto& test : cases) {
        CUnitInstance* found = scan(test.filter, test.ownerTag);
        EXPECT_EQ(found, test.expected) << test.filter;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getSelectionIndicator(), test.highlight) << test.filter;
    }
    EXPECT_EQ(scan(CUnitScan::ALLIES, 7), nullptr) << "the ally's owner is another";
    EXPECT_EQ(ally->getSelectionIndicator(), 0) << "the last target lost its highlight";
    // Either unit is accepted, so the test does not fix which one wins. The guard stands nearer at
    // x = 4 and must still be passed over.
    CUnitInstance* any = scan(CUnitScan::ENEMIES_AND_ALLIES);
    EXPECT_TRUE(any == ally || any == raider) << "any unit but the player's squadron";
    EXPECT_EQ(guard->getSelectionIndicator(), 0);
}

TEST_F(UnitScanTest, AnEnemyHiddenFromEnemiesAndTheOffFilterGiveNoTarget)
{
    raider->set_visible_to_enemies(false);
    EXPECT_EQ(scan(CUnitScan::ENEMIES), nullptr);
    raider->set_visible_to_enemies(true);
    // This scan sets a target first, so that the later check of the raider's highlight shows it
    // was cleared.
    ASSERT_EQ(scan(CUnitScan::ENEMIES), raider);
    EXPECT_EQ(scan(CUnitScan::NOBODY), nullptr);
    EXPECT_EQ(scan(7), nullptr) << "a filter outside the four picks nobody";
    EXPECT_EQ(raider->getSelectionIndicator(), 0);
    EXPECT_EQ(scanner.getEndPoint().x, 20.0f) << "the cursor stands at the segment's end";
}

TEST_F(UnitScanTest, StoppingAnswersTheTargetAndClearsItsHighlight)
{
    scanner.activate(CUnitScan::ENEMIES);
    ASSERT_TRUE(scanner.isPointing());
    ASSERT_EQ(scan(CUnitScan::ENEMIES), raider);
    EXPECT_EQ(scanner.releaseTarget(), raider);
    EXPECT_FALSE(scanner.isPointing());
    EXPECT_EQ(raider->getSelectionIndicator(), 0);
    EXPECT_EQ(scanner.getTarget(), nullptr);
}
