// A shipped level's index.xml holds as many loading steps as a start of the
// level reports, so a player's start writes nothing back to it: not at the
// first start of the game, nor at any later one, nor at a start of the level
// while a level plays.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/SourceDir.h"
#include "engine/support/AtomicFile.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/states/GameStateStack.h"
#include "harness/AppHarness.h"

namespace {

std::string loadingStepsFileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The file's identity: a rewrite puts a new file in its place.
ino_t loadingStepsFileId(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Whether the load ended: the level plays, or a campaign's chapter waits
// for a key.
bool loadingStepsLoaded(CAppHarness& harness)
{
    for (int frame = 0; frame < 20; ++frame) {
        const CGameState* top = CGame::instance()->getStateStack().top();
        const std::string name = top ? top->getName() : "";
        if (name == "playing" || name == "WaitEventState")
            return true;
        harness.runFrames(1);
    }
    return false;
}

TEST(LevelLoadingSteps, StartingAShippedLevelAgainLeavesItsIndexAsShipped)
{
    const struct {
        const char* index;
        const char* start;  // as a player starts it
    } levels[] = {
        {"data/Levels/demo/index.xml", "start_demo_level()"},
        {"data/Levels/ford_of_ashes/index.xml", "net_start_server('data/Levels/ford_of_ashes/', 1, 'skirmish')"},
    };
    for (const auto& level : levels) {
        const std::string shipped = loadingStepsFileText(sourceDir() + "/" + level.index);
        ASSERT_NE(shipped.find("total_notifications_count"), std::string::npos) << level.index;
        // The copy beside the program, as the build placed it: other tests
        // may have started the level another way, with other steps. It is
        // replaced whole, never emptied, since test programs running beside
        // this one read it.
        std::string error;
        if (loadingStepsFileText(level.index) != shipped) {
            ASSERT_TRUE(replaceFileContents(level.index, shipped, error)) << error;
        }
        // A game started afresh twice, and in the second the level started
        // again while it plays: the game's screens are still loaded then.
        for (int game = 1; game <= 2; ++game) {
            CAppHarness harness;
            ASSERT_TRUE(harness.startAtTitle());
            harness.runFrames(2);
            for (int start = 1; start <= game; ++start) {
                SCOPED_TRACE(std::string(level.index) + ", game " + std::to_string(game) + ", start " +
                             std::to_string(start));
                const ino_t before = loadingStepsFileId(level.index);
                CGame::instance()->getScripter()->execute(level.start, "test");
                harness.runFrames(1);
                ASSERT_TRUE(loadingStepsLoaded(harness));
                EXPECT_EQ(loadingStepsFileId(level.index), before) << "rewritten";
                EXPECT_EQ(loadingStepsFileText(level.index), shipped);
            }
        }
    }
}

} // namespace
