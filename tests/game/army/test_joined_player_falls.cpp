// A joined player whose unit falls in a shipped level: the level hands him
// the next living raider no player leads, as it does when he joins, or the
// free camera once none is left.
#include <string>

#include <gtest/gtest.h>

#include "game/army/LevelBattle.h"
#include "game/states/SessionMessages.h"
#include "net/NetSession.h"

namespace {

constexpr int kGuest = 7;

int guestUnit()
{
    const TNetPlayer* guest = CGame::instance()->getSession()->getPlayer(kGuest);
    return guest ? guest->unitId : -2;
}

// The unit falls; the frames run until the guest leads another (at most ten
// seconds of the game clock).
int fallAndRunUntilGuestMoves(CAppHarness& harness, int unitId)
{
    levelEvaluate("get_unit_by_id(" + std::to_string(unitId) + "):kill()");
    for (int frame = 0; frame < 100 && guestUnit() == unitId; ++frame)
        harness.runFrames(1);
    return guestUnit();
}

TEST(JoinedPlayerFalls, HeLeadsTheNextFreeRaiderOrLooksOnWhenNoneIsLeft)
{
    const struct {
        const char* level;
        // The level's choice of a raider for a joined player.
        const char* freeRaider;
    } cases[] = {
        {"data/Levels/demo/", "free_raider"},
        {"data/Levels/ford_of_ashes/", "free_ford_raider"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        CAppHarness harness;
        ASSERT_TRUE(startLevelBattle(harness, c.level, 1, 0.1));
        const std::string nextFree = std::string("return ") + c.freeRaider + "():get_net_id()";
        CNetSession& session = *CGame::instance()->getSession();
        TNetPlayer guest;
        guest.userId = kGuest;
        guest.name = "guest";
        session.addPlayer(guest);
        const int first = std::stoi(levelEvaluate(nextFree));
        ASSERT_TRUE(CSessionMessages::assignUnit(session, kGuest, first));
        const int second = std::stoi(levelEvaluate(nextFree));
        ASSERT_NE(second, first);

        EXPECT_EQ(fallAndRunUntilGuestMoves(harness, first), second);
        const CUnitInstance* led = CGame::instance()->getArmyManager()->getUnit(second);
        ASSERT_NE(led, nullptr);
        EXPECT_FALSE(led->has_died());

        // No raider left free: he looks on.
        levelEvaluate(std::string(c.freeRaider) + " = function() return nil end");
        EXPECT_EQ(fallAndRunUntilGuestMoves(harness, second), -1);
        harness.close();
    }
}

} // namespace
