// The demo level served for two players: a second player who joins from
// another machine leads one of the raiders, while the garrison's captain
// stays the host's.
#include <string>

#include <gtest/gtest.h>

#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "harness/AppHarness.h"
#include "net/GameStatusTransfer.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/NetTestSupport.h"

namespace {

constexpr int kMaxLoadFrames = 600;
// Sent to everybody whenever a unit changes hands.
constexpr uint8_t kPlayerListMessage = 0x41;

bool demoJoinIsPlaying()
{
    const CGameState* top = CGame::instance()->getStateStack().top();
    return top && std::string(top->getName()) == "playing";
}

std::string squadronOfUnit(int unitId)
{
    const CArmyManager* army = CGame::instance()->getArmyManager();
    if (!army->isValidUnitId(unitId))
        return "no unit " + std::to_string(unitId);
    return army->getUnit(unitId)->getSquadron()->get_name();
}

TEST(DemoLevelJoin, ASecondPlayerWhoJoinsLeadsARaider)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    harness.runFrames(1);
    CGame::instance()->runScript("net_start_server( \"data/Levels/demo/\", 2, \"skirmish\" )");
    for (int frame = 0; frame < kMaxLoadFrames && !demoJoinIsPlaying(); ++frame)
        harness.runFrames(1);
    ASSERT_TRUE(demoJoinIsPlaying());
    auto* server = dynamic_cast<CNetServer*>(CGame::instance()->getSession());
    ASSERT_NE(server, nullptr);
    const int host = server->getOwnUserId();

    // The client waits on the server as a joining machine does: the game
    // runs a frame at a time meanwhile.
    CNetClient client("127.0.0.1", server->getPort(), false, "guest", [&harness] { harness.runFrames(1); });
    ASSERT_TRUE(client.isValid()) << client.getErrorText();
    const int guest = client.getOwnUserId();
    ASSERT_NE(guest, host);
    // With its level loaded the client joins the game and takes its status.
    std::string status;
    ASSERT_TRUE(CGameStatusTransfer::request(client, *client.getServerStream(), status));
    EXPECT_FALSE(status.empty());
    const int raider = server->getPlayer(guest)->unitId;
    EXPECT_EQ(squadronOfUnit(raider), "raider_spears") << "the raiders' first squadron's first living unit";
    EXPECT_NE(server->getPlayer(host)->unitId, raider) << "the host, who joined first, took no raider";

    // The player lists reach the client as they come; the last names the raider.
    for (int list = 0; list < 4 && (!client.getPlayer(guest) || client.getPlayer(guest)->unitId != raider); ++list) {
        const TBytes bytes = nextBlockOf(client, kPlayerListMessage);
        ASSERT_FALSE(bytes.empty()) << "no list with the raider reached the client";
        ASSERT_EQ(client.readPlayerList(bytes.data() + 1, bytes.size() - 1), bytes.size() - 1);
    }
    ASSERT_NE(client.findPlayerByUnit(raider), nullptr);
    EXPECT_EQ(client.findPlayerByUnit(raider)->userId, guest) << "the client's player leads the raider";
}

} // namespace
