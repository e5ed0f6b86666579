// A Save As over a level that already exists, killed at any point, over the
// real engine and game, headless: the demo saved over the Ford of Ashes with
// the save stopped after each of its steps in turn (every file copied,
// written and renamed), then the level opened by the editor or played by the
// game, which finds the Ford's folder holding wholly the Ford or wholly the
// demo, every file of it, and shows that level. What a kill left beside the
// Ford's folder goes once the editor opened or saved the Ford's folder.

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "editor/EditorDocument.h"
#include "editor/LevelFiles.h"
#include "editor/ScratchLevelSuite.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/support/StagedReplacement.h"
#include "game/Game.h"
#include "net/LevelDescription.h"

namespace fs = std::filesystem;

namespace {

const char kOverDemo[] = "data/Levels/demo/";
const char kOverFord[] = "data/Levels/ford_of_ashes/";
const char kOverScratch[] = "data/test_editor_killed_save_as/";
const char kOldTitle[] = "Ford of Ashes";
const char kNewTitle[] = "Tarn Valley";

// Every file below the folder and its bytes. The count of loading steps
// that each play of a level writes into its index.xml is left out.
using TFolderFiles = std::map<std::string, std::string>;

TFolderFiles folderFiles(const std::string& folder)
{
    static const std::regex notifications("\ttotal_notifications_count=\"[0-9]+\"\n");
    TFolderFiles files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).generic_string()] =
                std::regex_replace(readText(entry.path().string()), notifications, "");
    return files;
}

class KilledSaveAsTest : public ScratchLevelSuite<kOverScratch> {
protected:
    // The Ford saved as the target (the old level), kept aside, and the demo
    // saved over it unkilled (the new level).
    void SetUp() override
    {
        fs::remove_all(target);
        fs::remove_all(kept);
        ASSERT_TRUE(files.loadLevel(kOverFord));
        ASSERT_TRUE(files.saveLevelAs(target));
        oldFiles = folderFiles(target);
        fs::copy(target, kept, fs::copy_options::recursive);
        ASSERT_TRUE(files.loadLevel(kOverDemo));
        ASSERT_TRUE(files.saveLevelAs(target));
        newFiles = folderFiles(target);
        ASSERT_NE(oldFiles, newFiles);
        // The new level holds the demo's files, no more and no fewer.
        const TFolderFiles demo = folderFiles(kOverDemo);
        ASSERT_EQ(newFiles.size(), demo.size());
        for (const auto& [file, bytes] : demo)
            ASSERT_EQ(newFiles.count(file), 1u) << file;
    }
    // The target holds the Ford again, as it was saved.
    void putBackOldLevel()
    {
        fs::remove_all(target);
        fs::remove_all(leftover);
        fs::copy(kept, target, fs::copy_options::recursive);
    }
    // The demo saved over the target, stopped after the step numbered
    // `stopAfter`; false when the save has fewer steps. `last` names the step.
    bool killedSaveAs(int stopAfter, std::string& last)
    {
        putBackOldLevel();
        EXPECT_TRUE(files.loadLevel(kOverDemo));
        int passed = 0;
        files.setSaveStepCheck([&](const std::string& step) {
            last = step;
            return ++passed != stopAfter;
        });
        files.saveLevelAs(target);
        files.setSaveStepCheck(CStagedReplacement::TStepCheck());
        return passed >= stopAfter;
    }
    // After each kill, `open` reads the target as a designer or a player
    // would; it holds the Ford whole until the folders are exchanged and the
    // demo whole from then on, and the level shown is the one it holds.
    void killAfterEveryStep(const std::function<void()>& open)
    {
        bool exchanged = false;
        int steps = 0;
        std::string last;
        for (int stopAfter = 1; killedSaveAs(stopAfter, last); ++stopAfter, ++steps) {
            SCOPED_TRACE("killed after " + last);
            exchanged = exchanged || last == "exchange folders";
            open();
            const TFolderFiles now = folderFiles(target);
            const bool saved = now == newFiles;
            EXPECT_TRUE(saved || now == oldFiles) << "a mixed level";
            EXPECT_EQ(saved, exchanged);
            const CLevelDescription* shown = CGame::instance()->getCurrentLevelDescription();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->title, saved ? kNewTitle : kOldTitle);
            EXPECT_EQ(CEngine::instance()->getStaticMeshes()->getInstances().empty(), !saved);
        }
        EXPECT_TRUE(exchanged);
        // Every file of the demo was copied, each a step of its own.
        EXPECT_GT(steps, int(newFiles.size()));
    }

    // The game starts a single-player skirmish on the target; the Ford, a
    // campaign's level, waits for a key first. True once it plays.
    bool playTarget() const
    {
        CGame::instance()->getScripter()->execute("net_start_server('" + target + "', 1, 'skirmish')", "test");
        for (int frame = 0; frame < 40 && topName() != "playing"; ++frame) {
            const bool waits = topName() == "WaitEventState";
            if (waits)
                harness->pushKey(SDL_SCANCODE_SPACE, true);
            harness->runFrames(1);
            if (waits)
                harness->pushKey(SDL_SCANCODE_SPACE, false);
        }
        return topName() == "playing";
    }

    // Whether a kill left a folder beside the target.
    bool leftOver() const
    {
        std::error_code missing;
        return fs::exists(fs::symlink_status(leftover, missing));
    }

    const std::string target = kOverScratch + std::string("ford/");
    const std::string leftover = kOverScratch + std::string("ford") + CLevelDescription::kNewFolderSuffix;
    const std::string kept = kOverScratch + std::string("ford_kept/");
    TFolderFiles oldFiles;
    TFolderFiles newFiles;
    CWarningRecorder warnings;
    CEditorDocument document;
    CLevelFiles files{document};
};

TEST_F(KilledSaveAsTest, ASaveAsOverALevelKilledAfterAnyStepOpensWholeInTheEditor)
{
    int leftBehind = 0;
    killAfterEveryStep([&] {
        leftBehind += leftOver();
        warnings.clear();
        ASSERT_TRUE(files.loadLevel(target));
        EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];
        EXPECT_FALSE(leftOver());
    });
    EXPECT_GT(leftBehind, 0);
}

// What a kill left beside the Ford stays while the Ford's folder does not
// open (its index.xml gone): it may be the only whole level. Beside the Ford
// opened, it goes with the next Save.
TEST_F(KilledSaveAsTest, WhatAKilledSaveAsLeftBesideALevelGoesWithItsNextSaveOnceItOpens)
{
    const std::string aside = kOverScratch + std::string("aside");
    int leftBehind = 0;
    std::string last;
    for (int stopAfter = 1; killedSaveAs(stopAfter, last); ++stopAfter) {
        SCOPED_TRACE("killed after " + last);
        if (!leftOver())
            continue;
        ++leftBehind;
        const TFolderFiles left = folderFiles(leftover);
        fs::rename(target + "index.xml", aside);
        EXPECT_FALSE(files.loadLevel(target));
        fs::rename(aside, target + "index.xml");
        ASSERT_TRUE(leftOver());
        EXPECT_EQ(folderFiles(leftover), left);

        fs::rename(leftover, aside);
        ASSERT_TRUE(files.loadLevel(target));
        fs::rename(aside, leftover);
        ASSERT_TRUE(files.saveLevel(target));
        EXPECT_FALSE(leftOver());
    }
    EXPECT_GT(leftBehind, 0);
}

// Declared last: the game goes on playing the level.
TEST_F(KilledSaveAsTest, ASaveAsOverALevelKilledAfterAnyStepPlaysWholeInTheGame)
{
    const CGameState* menu = CGame::instance()->getStateStack().top();
    killAfterEveryStep([&] {
        CGame::instance()->getStateStack().popTo(menu);
        harness->runFrames(1);
        warnings.clear();
        ASSERT_TRUE(playTarget()) << topName();
        EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];
    });
}

} // namespace
