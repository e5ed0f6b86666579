// The action flag of a weapon controller and the message that carries it to
// the player whose unit it is.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "game/GameFixture.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/UnarmedController.h"
#include "net/NetSession.h"

namespace {

// A session that keeps the messages written to it, as kind and bytes.
class CMessageRecorder : public CNetSession {
public:
    explicit CMessageRecorder(bool client) : client(client) {}
    bool isClient() const override { return client; }
    // A message starts as a vector holding just its kind byte. The writes that follow append to
    // the newest vector, so beginMessage has to come before any write.
    void beginMessage(uint8_t kind) override { messages.push_back({kind}); }
    void write(const void* bytes, size_t size) override
    {
        const uint8_t* at = static_cast<const uint8_t*>(bytes);
        messages.back().insert(messages.back().end(), at, at + size);
    }

    std::vector<std::vector<uint8_t>> messages;

private:
    bool client;
};

// The server's own player 1, and player 7 on another machine controlling
// unit 300.
class ActionFlagTest : public GameFixture {
protected:
    void start(bool client)
    {
        session = new CMessageRecorder(client);
        game->setSession(session);
        session->setOwnUserId(1);
        for (int user : {1, 7}) {
            TNetPlayer player;
            player.userId = user;
            session->addPlayer(player);
        }
        // The unit's net id has to be the same 300 that the session assigns to player 7, as that
        // number links the unit to its player.
        session->assignUnit(7, 300);
        unit.setNetId(300);
        controller.setUnit(&unit);
    }

    CMessageRecorder* session = nullptr;
    CUnitInstance unit;
    CUnarmedController controller;
};

TEST_F(ActionFlagTest, AServerTellsThePlayerOfTheUnitOnceForEachChange)
{
    start(false);
    controller.setActionFlag(true);
    controller.setActionFlag(true);
    controller.setActionFlag(false);
    controller.setActionFlag(false);
    // Each message is the kind 50, the player id 7 in four bytes, the unit id in two bytes, low
    // byte first (0x012C is 300), and the new flag. Four calls give two messages, because the
    // second true and the second false change nothing.
    const std::vector<std::vector<uint8_t>> expected = {
        {50, 7, 0, 0, 0, 0x2C, 0x01, 1},
        {50, 7, 0, 0, 0, 0x2C, 0x01, 0},
    };
    EXPECT_EQ(session->messages, expected);
    EXPECT_FALSE(controller.getActionFlag());
}

TEST_F(ActionFlagTest, NobodyIsToldOnAClientOrOfAUnitOfTheServersOwnPlayer)
{
    start(true);
    controller.setActionFlag(true);
    EXPECT_TRUE(controller.getActionFlag()) << "a client only stores it";
    EXPECT_TRUE(session->messages.empty());

    // The new recorder starts with no messages, but the controller keeps its true flag from the
    // first half, so setting false below is a real change that would be told if player 7 still had
    // the unit.
    start(false);
    session->assignUnit(7, -1);
    session->assignUnit(1, 300);
    controller.setActionFlag(false);
    EXPECT_FALSE(controller.getActionFlag());
    EXPECT_TRUE(session->messages.empty()) << "the server's own player";
}

} // namespace
