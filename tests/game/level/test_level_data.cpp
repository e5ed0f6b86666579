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
#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/support/FileEntries.h"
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

// Started as the start-up script starts a level, a local server; true once
// it plays. A campaign chapter waits for a key once loaded.
bool playShippedLevel(CAppHarness& harness, const std::string& name)
{
    if (!CGame::instance()->getScripter()->runString(
            "net_start_server( \"data/Levels/" + name + "/\", 1, \"skirmish\" )", "test"))
        return false;
    for (int frame = 0; frame < 10 && levelDataTopName() != "playing"; ++frame) {
        if (levelDataTopName() == "WaitEventState") {
            harness.pushKey(SDL_SCANCODE_SPACE, true);
            harness.runFrames(1);
            harness.pushKey(SDL_SCANCODE_SPACE, false);
        }
        harness.runFrames(1);
    }
    return levelDataTopName() == "playing";
}

// The core library the start-up script would read, without its start of the
// demo level.
bool startAtBoot(CAppHarness& harness)
{
    if (!harness.start())
        return false;
    CGame::instance()->getScripter()->runString("reload_core_lib()", "test");
    harness.runFrames(1);
    return levelDataTopName() == "boot";
}

std::vector<std::string> usedFileNames()
{
    std::vector<std::string> names;
    for (const TFileEntry& entry : CGame::instance()->getFiles().getEntries())
        names.push_back(entry.filename);
    return names;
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
        ASSERT_TRUE(startAtBoot(harness));
        CWarningRecorder warnings;
        EXPECT_TRUE(playShippedLevel(harness, name)) << levelDataTopName();
        // A few frames: the level's start hooks and its first updates run.
        harness.runFrames(3);
        EXPECT_TRUE(harness.isRunning());
        EXPECT_TRUE(warnings.warnings().empty()) << joined(warnings.warnings());
    }
}

// A host that played other levels first reads the same files for a level as
// a fresh copy that joins it: the two agree on the level's data checksum.
// Each harness stands for a new program, whose list of mesh texture folders
// starts empty.
TEST(ShippedLevels, ALevelReadsTheSameFilesWhateverLevelsThisProgramPlayedBefore)
{
    const std::vector<std::string> levels = shippedLevels();
    ASSERT_GT(levels.size(), 1u);
    for (const std::string& level : levels) {
        std::vector<std::string> freshFiles;
        std::vector<std::string> freshFolders;
        {
            StaticMesh::clearMeshTexturePaths();
            CAppHarness harness;
            ASSERT_TRUE(startAtBoot(harness));
            ASSERT_TRUE(playShippedLevel(harness, level)) << level;
            freshFiles = usedFileNames();
            freshFolders = StaticMesh::getMeshTexturePaths();
        }
        for (const std::string& before : levels) {
            if (before == level)
                continue;
            SCOPED_TRACE(level + " after " + before);
            StaticMesh::clearMeshTexturePaths();
            CAppHarness harness;
            ASSERT_TRUE(startAtBoot(harness));
            ASSERT_TRUE(playShippedLevel(harness, before)) << before;
            ASSERT_TRUE(playShippedLevel(harness, level)) << level;
            EXPECT_EQ(usedFileNames(), freshFiles);
            EXPECT_EQ(StaticMesh::getMeshTexturePaths(), freshFolders);
        }
    }
}
