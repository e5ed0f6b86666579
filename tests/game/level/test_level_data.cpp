// The sample data check: every level the game ships loads through the real
// loaders, as the game loads it, without a single warning, so that a broken
// reference (a missing mesh, texture, tree or script) never lands.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/SourceDir.h"
#include "common/WarningRecorder.h"
#include "engine/app/GameApplication.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "harness/AppHarness.h"

namespace {

// The levels of the source tree: the data folder beside the tests also holds
// the scratch levels other tests make while this one runs.
std::vector<std::string> shippedLevels()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sourceDir() + "/data/Levels"))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string levelDataTopName()
{
    CGameState* top = CGame::instance()->getStateStack().top();
    return top ? top->getName() : "";
}

std::string joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& text : texts)
        all += "\n  " + text;
    return all;
}

} // namespace

TEST(ShippedLevels, EveryLevelLoadsAndStartsWithoutWarnings)
{
    const std::vector<std::string> levels = shippedLevels();
    ASSERT_FALSE(levels.empty());
    for (const std::string& name : levels) {
        SCOPED_TRACE(name);
        CAppHarness harness;
        ASSERT_TRUE(harness.start());
        // The core library the start-up script would read, without its start
        // of the demo level.
        CGame::instance()->getScripter()->runString("reload_core_lib()", "test");
        harness.runFrames(1);
        ASSERT_EQ(levelDataTopName(), "boot");

        CWarningRecorder warnings;
        // Started as the start-up script starts a level: a local server.
        ASSERT_TRUE(CGame::instance()->getScripter()->runString(
            "net_start_server( \"data/Levels/" + name + "/\", 1, \"skirmish\" )", "test"));
        for (int frame = 0; frame < 10 && levelDataTopName() != "playing"; ++frame) {
            // A campaign chapter waits for a key once loaded.
            if (levelDataTopName() == "WaitEventState") {
                harness.pushKey(SDL_SCANCODE_SPACE, true);
                harness.runFrames(1);
                harness.pushKey(SDL_SCANCODE_SPACE, false);
            }
            harness.runFrames(1);
        }
        EXPECT_EQ(levelDataTopName(), "playing");
        // A few frames: the level's start hooks and its first updates run.
        harness.runFrames(3);
        EXPECT_TRUE(harness.isRunning());
        EXPECT_TRUE(warnings.warnings().empty()) << joined(warnings.warnings());
    }
}
