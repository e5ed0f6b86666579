/*
 * Writes the game's status as text, loads it into the same game and writes it again; both texts
 * must match exactly.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/ArmyManager.h"
#include "game/GameFixture.h"
#include "game/GameState.h"
#include "game/KillingParticleSystem.h"
#include "game/Scripter.h"
#include "game/Sequencer.h"
#include "game/TimedLua.h"
#include "game/UnitInstance.h"
#include "net/NetSession.h"

namespace {

class GameStatusTest : public GameFixture {
protected:
    // Compression is off unless asked for, so the status can be printed when a check fails.
    std::string write(bool compress = false)
    {
        std::ostringstream out;
        game->writeGameStatus(out, compress);
        return out.str();
    }
    bool read(const std::string& text)
    {
        std::istringstream in(text);
        return game->loadGameStatus(in);
    }
};

TEST_F(GameStatusTest, WrittenReadAndWrittenAgainIsTheSameDocument)
{
    const std::string first = write();
    // A failed load stops the test here, before the second text is compared.
    ASSERT_TRUE(read(first)) << first;
    EXPECT_EQ(write(), first);
}

} // namespace
