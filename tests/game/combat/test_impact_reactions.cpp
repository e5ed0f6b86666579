// How a struck unit reels: the impact table's answer by both units' impact
// levels, the attacker's extra damage and what the receiver is doing.
#include <map>
#include <sstream>

#include "game/army/CombatFixture.h"
#include "game/combat/ImpactTable.h"
#include "game/items/PropManager.h"

namespace {

// Every cell differs from its neighbours, so a lookup that strays into
// another row or column shows.
const char* const kTable = "<impacts levels=\"3\">"
                           "<attacker level=\"0\">"
                           "<receiver level=\"0\" idle=\"light\" attacking=\"medium\" defending=\"nothing\"/>"
                           "<receiver level=\"1\" idle=\"medium\" attacking=\"light\" defending=\"light\"/>"
                           "<receiver level=\"2\" idle=\"nothing\" attacking=\"nothing\" defending=\"nothing\"/>"
                           "</attacker>"
                           "<attacker level=\"1\">"
                           "<receiver level=\"0\" idle=\"heavy\" attacking=\"heavy\" defending=\"heavy\"/>"
                           "</attacker>"
                           "<attacker level=\"2\">"
                           "<receiver level=\"0\" idle=\"heavy\" attacking=\"medium\" defending=\"light\"/>"
                           "</attacker>"
                           "</impacts>";

// Selects which of a cell's three answers, idle, attacking or defending, the lookup should return.
enum TDoing { IDLE_RECEIVER, ATTACKING_RECEIVER, DEFENDING_RECEIVER };

struct TReactionCase {
    const char* what;
    int attackerLevel;
    // Added to the attacker's level to choose the row: level 0 with extra damage 2 reads row 2.
    int extraDamage;
    int receiverLevel;
    TDoing doing;
    // Passed on as the last argument of `getReaction`. When it is false, an idle or defending
    // receiver gets -1, while an attacking one is still answered from the table.
    bool asked;
    // One of the impact constants, or -1 where no reaction is given. -1 is not the same as
    // `IMPACT_NOTHING`, which is also the answer for levels outside the table.
    int expected;
};

class ImpactReactionTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        std::istringstream text(kTable);
        ASSERT_TRUE(impacts.parse(text, "impacts"));
        ASSERT_TRUE(game->getPropManager()->loadFile("data/geometry/items/props.xml"));
    }
    // The units go before the cores they were made from.
    void TearDown() override
    {
        CombatFixture::TearDown();
        // `units` is inherited, so left alone it would be destroyed after this class's own
        // `cores`. Emptying it here keeps the order right.
        units.clear();
    }
    CUnitInstance& placeWithLevel(CSquadron& squadron, int level, float x)
    {
        // One core is made per level and shared by the later units of that level. The impact level
        // is set on the stored core before a unit is placed from it.
        auto found = cores.find(level);
        if (found == cores.end()) {
            found = cores.emplace(level, makeCore("level_" + std::to_string(level), 1)).first;
            found->second.impactLevel = level;
        }
        return place(squadron, found->second, x, 50.0f);
    }

    CImpactTable impacts;
    // A map's elements stay where they are when others are added, so cores already used by placed
    // units do not move.
    std::map<int, CCoreUnit> cores;
};

} // namespace

TEST_F(ImpactReactionTest, CellsAreFoundByBothLevelsAndWhatTheReceiverDoesAndNothingOutsideTheTable)
{
    // The table has 3 columns, so receiver level 3 against attacker level 0 would, in a flat
    // index, be 0 * 3 + 3 = 3, the first cell of row 1, which says heavy. Expecting nothing shows
    // that the column is checked by itself. In the last row the attacker's 2 + 1 = 3 is past the
    // last row, 2.
    const TReactionCase cases[] = {
        {"row 0, column 0, idle", 0, 0, 0, IDLE_RECEIVER, true, IMPACT_LIGHT},
        {"row 0, column 1, idle", 0, 0, 1, IDLE_RECEIVER, true, IMPACT_MEDIUM},
        {"row 0, column 0, attacking", 0, 0, 0, ATTACKING_RECEIVER, false, IMPACT_MEDIUM},
        {"row 0, column 1, defending", 0, 0, 1, DEFENDING_RECEIVER, true, IMPACT_LIGHT},
        {"the extra damage moves down the rows", 0, 2, 0, DEFENDING_RECEIVER, true, IMPACT_LIGHT},
        {"not asked, idle", 0, 0, 0, IDLE_RECEIVER, false, -1},
        {"not asked, defending (a blow from behind)", 0, 0, 1, DEFENDING_RECEIVER, false, -1},
        {"a receiver past the last column reads no cell of the next row", 0, 0, 3, IDLE_RECEIVER, true,
         IMPACT_NOTHING},
        {"far past the last column", 0, 0, 7, ATTACKING_RECEIVER, false, IMPACT_NOTHING},
        {"a negative receiver level", 1, 0, -1, IDLE_RECEIVER, true, IMPACT_NOTHING},
        {"an attacker past the last row", 2, 1, 0, IDLE_RECEIVER, true, IMPACT_NOTHING},
    };
    for (const TReactionCase& test : cases) {
        // Both units are placed anew for each row, so an attacking flag or a raised shield from an
        // earlier row does not affect the next.
        CUnitInstance& receiver = placeWithLevel(red, test.receiverLevel, 50.0f);
        CUnitInstance& attacker = placeWithLevel(blue, test.attackerLevel, 52.0f);
        attacker.getStats()->setExtraDamageLevel(test.extraDamage);
        receiver.setAttacking(test.doing == ATTACKING_RECEIVER);
        if (test.doing == DEFENDING_RECEIVER) {
            receiver.getStats()->equipInSlot(CCoreUnit::SHIELD, "shield", game->getPropManager());
            receiver.startDefending();
            // If the receiver were not really defending, the answer would come from another column
            // and the check below would mislead, so the test stops here.
            ASSERT_TRUE(receiver.is_defending()) << test.what;
        }
        EXPECT_EQ(impacts.getReaction(receiver, &attacker, test.asked), test.expected) << test.what;
        // Without an attacker there is no level to choose a row by. The answer is then light,
        // whatever the receiver does and whether or not a reaction was asked for.
        EXPECT_EQ(impacts.getReaction(receiver, nullptr, test.asked), IMPACT_LIGHT) << test.what << ", no attacker";
    }
}

TEST(ImpactTableReading, ASecondFileOfTheSameSizeKeepsTheCellsItDoesNotDefine)
{
    CImpactTable impacts;
    // Before the first parse the table has size 0, and a cell lookup gives null instead of
    // failing.
    EXPECT_EQ(impacts.getLevels(), 0);
    EXPECT_EQ(impacts.getCell(0, 0), nullptr) << "an empty table has no cells";
    std::istringstream first(kTable);
    ASSERT_TRUE(impacts.parse(first, "first"));
    // Has the same size as the first file but defines only cell (0, 0). Parsing it changes that
    // cell from light to heavy when idle and leaves the others as they were.
    std::istringstream second("<impacts levels=\"3\"><attacker level=\"0\"><receiver level=\"0\" idle=\"heavy\" "
                              "attacking=\"heavy\" defending=\"heavy\"/></attacker></impacts>");
    ASSERT_TRUE(impacts.parse(second, "second"));
    EXPECT_EQ(impacts.getCell(0, 0)->idle, IMPACT_HEAVY);
    // This cell and the next keep the values from the first text.
    EXPECT_EQ(impacts.getCell(0, 1)->idle, IMPACT_MEDIUM);
    EXPECT_EQ(impacts.getCell(2, 0)->defending, IMPACT_LIGHT);
}
