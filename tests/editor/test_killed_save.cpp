// A save killed at any point, over the real engine and game, headless: the
// editor's save stopped after each of its steps in turn, then the level
// opened by the editor or played by the game, which finds it wholly as it
// was or wholly saved and no staging folder left; Save As copies no staging
// folder and leaves none of a target's old saves to replace its files
// later; a level missing a file that it must have, or whose copy a save
// left behind, is not opened.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "editor/Command.h"
#include "editor/EditorDocument.h"
#include "editor/LevelFiles.h"
#include "editor/ScratchLevelSuite.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/support/StagedReplacement.h"
#include "game/Game.h"
#include "net/LevelDescription.h"

namespace fs = std::filesystem;

namespace {

const char kKilledSaveDemo[] = "data/Levels/demo/";
const char kKilledSaveScratch[] = "data/test_editor_killed_saves/";
const char* const kKilledSaveFiles[] = {"forest.xml", "staticMeshes.xml", "level.xml", "index.xml",
                                        "logic.xml",  "units.xml",        "camera_tags.xml"};
using TLevelFiles = std::map<std::string, std::string>;

// The files a save writes, as they stand; a missing one says so. The count
// of loading steps that each play of the level writes into index.xml is
// left out.
TLevelFiles levelFilesOf(const std::string& folder)
{
    static const std::regex notifications("\ttotal_notifications_count=\"[0-9]+\"\n");
    TLevelFiles files;
    for (const char* file : kKilledSaveFiles)
        files[file] = fs::exists(folder + file) ? std::regex_replace(readText(folder + file), notifications, "")
                                                : "(missing)";
    return files;
}

void putBackLevelFiles(const std::string& folder, const TLevelFiles& files)
{
    for (const std::string& staging : CStagedReplacement::findStagingFolders(folder))
        fs::remove_all(staging);
    for (const auto& [file, text] : files)
        if (text != "(missing)")
            std::ofstream(folder + file, std::ios::binary) << text;
}

std::vector<std::string> stagingFoldersBelow(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().rfind(CStagedReplacement::kStagingPrefix, 0) == 0)
            found.push_back(entry.path().generic_string());
    return found;
}

CMeshInstance* firstHouse()
{
    const auto& meshes = CEngine::instance()->getStaticMeshes()->getInstances();
    return meshes.empty() ? nullptr : static_cast<CMeshInstance*>(meshes.front());
}

// The seam: stops the save after the step numbered `stopAfter`.
struct TSaveStop {
    explicit TSaveStop(int stopAfter) : stopAfter(stopAfter) {}
    int stopAfter;
    int passed = 0;
    std::string last;
    bool reached() const { return passed >= stopAfter; }
};

class KilledSaveTest : public ScratchLevelSuite<kKilledSaveScratch> {
protected:
    // The edit that every save below writes: the first house moved, and the
    // level retitled, so that two files of the level change.
    void edit()
    {
        document.setCurrentManager(CEngine::instance()->getStaticMeshes());
        document.getSelection() = {firstHouse()};
        document.getCommandStack().execute(new CCmdMove(TPoint(-6.0f, 0.0f, 0.0f)), false);
        CLevelDescription description = *CGame::instance()->getCurrentLevelDescription();
        description.title = "Killed Valley";
        files.setLevelDescription(description);
    }
    // The level opened and edited, and its save stopped where `stop` says.
    void killedSave(const std::string& folder, TSaveStop& stop)
    {
        ASSERT_TRUE(files.loadLevel(folder));
        edit();
        files.setSaveStepCheck([&stop](const std::string& step) {
            stop.last = step;
            return ++stop.passed != stop.stopAfter;
        });
        files.saveLevel(folder);
        files.setSaveStepCheck(CStagedReplacement::TStepCheck());
    }
    // The level as it was before the edit, and as saved with it.
    void saveBothWays(const std::string& folder, TLevelFiles& before, TLevelFiles& after)
    {
        ASSERT_TRUE(files.loadLevel(kKilledSaveDemo));
        ASSERT_TRUE(files.saveLevelAs(folder));
        before = levelFilesOf(folder);
        edit();
        ASSERT_TRUE(files.saveLevel(folder));
        after = levelFilesOf(folder);
        ASSERT_NE(before["staticMeshes.xml"], after["staticMeshes.xml"]);
        ASSERT_NE(before["index.xml"], after["index.xml"]);
    }
    // The recovering open left the level wholly as it was or wholly saved,
    // as far as the files of `after` go.
    static void expectWhole(const std::string& folder, const TLevelFiles& before, const TLevelFiles& after,
                            bool& saved)
    {
        TLevelFiles now = levelFilesOf(folder);
        for (auto file = now.begin(); file != now.end();)
            file = after.count(file->first) ? std::next(file) : now.erase(file);
        saved = now == after;
        EXPECT_TRUE(saved || now == before) << "a mixed level";
        EXPECT_EQ(stagingFoldersBelow(folder), std::vector<std::string>());
    }

    // The level's save killed after each of its steps in turn, each time
    // opened again by `open`, which finds it wholly as it was until the
    // journal's commit and wholly saved from then on.
    void killAfterEveryStep(const std::string& folder, const TLevelFiles& before, const TLevelFiles& after,
                            const std::function<void()>& open)
    {
        bool committed = false;
        for (int stopAfter = 1;; ++stopAfter) {
            putBackLevelFiles(folder, before);
            TSaveStop stop(stopAfter);
            killedSave(folder, stop);
            if (!stop.reached())
                break;
            SCOPED_TRACE("killed after " + stop.last);
            committed = committed || stop.last == "commit journal";
            open();
            bool saved = false;
            expectWhole(folder, before, after, saved);
            EXPECT_EQ(saved, committed);
            ASSERT_NE(firstHouse(), nullptr);
            EXPECT_FLOAT_EQ(firstHouse()->get_position().x, saved ? -66.0f : -60.0f);
        }
        EXPECT_TRUE(committed);
    }

    CWarningRecorder warnings;
    CEditorDocument document;
    CLevelFiles files{document};
};

// Until its journal is committed the save leaves the level as it was; from
// then on the level opens saved, and the editor shows what the files hold.
TEST_F(KilledSaveTest, ASaveKilledAfterAnyStepOpensWholeInTheEditor)
{
    const std::string folder = kKilledSaveScratch + std::string("opened/");
    TLevelFiles before, after;
    saveBothWays(folder, before, after);
    killAfterEveryStep(folder, before, after, [&] {
        warnings.clear();
        ASSERT_TRUE(files.loadLevel(folder));
        EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];
    });
}

// The staging folders that a level keeps (ones whose journal was refused,
// and one that an earlier editor left without a journal) are not copied by
// Save As; a save killed in the target folder is finished before Save As
// writes there, so it never replaces the new files later.
TEST_F(KilledSaveTest, SaveAsCopiesNoStagingFolderAndLeavesNoneOfTheTargetsOldSaves)
{
    const std::string source = kKilledSaveScratch + std::string("source/");
    ASSERT_TRUE(files.loadLevel(kKilledSaveDemo));
    ASSERT_TRUE(files.saveLevelAs(source));
    const std::string refused = source + ".saving.Rf12Us/";
    const std::string earlier = source + ".saving.Er12Ly/";
    fs::create_directories(refused);
    fs::create_directories(earlier);
    std::ofstream(refused + ".journal") << "level files journal 1\nreplace\nfile kept ../../index.xml\nend\n";
    std::ofstream(refused + "forest.xml") << "<forest/>\n";
    std::ofstream(earlier + "units.xml.old") << readText(source + "units.xml");
    const std::string target = kKilledSaveScratch + std::string("target/");
    TLevelFiles before, after;
    saveBothWays(target, before, after);
    putBackLevelFiles(target, before);
    // Killed after its first rename: the target is half saved until opened.
    for (int stopAfter = 1;; ++stopAfter) {
        putBackLevelFiles(target, before);
        TSaveStop stop(stopAfter);
        killedSave(target, stop);
        ASSERT_TRUE(stop.reached());
        if (stop.last == "replace forest.xml")
            break;
    }
    const std::string fresh = kKilledSaveScratch + std::string("fresh/");
    for (const std::string& folder : {fresh, target}) {
        SCOPED_TRACE(folder);
        warnings.clear();
        ASSERT_TRUE(files.loadLevel(source));
        EXPECT_TRUE(warnings.any("refusing the journal of " + refused));
        EXPECT_TRUE(warnings.any(earlier + " holds old files"));
        ASSERT_TRUE(files.saveLevelAs(folder));
        EXPECT_EQ(stagingFoldersBelow(folder), std::vector<std::string>());
        const TLevelFiles saved = levelFilesOf(folder);
        EXPECT_EQ(saved.at("forest.xml"), readText(source + "forest.xml"));
        ASSERT_TRUE(files.loadLevel(folder));
        EXPECT_EQ(levelFilesOf(folder), saved);
        EXPECT_EQ(CGame::instance()->getCurrentLevelDescription()->title, "Tarn Valley");
    }
    EXPECT_EQ(stagingFoldersBelow(source).size(), 2u);
}

// A level missing a file that every level has, or one whose copy an earlier
// save left in its folder, is not opened: a Save would write it over as
// nothing. Without such a copy a level may lack its static meshes.
TEST_F(KilledSaveTest, ALevelMissingAFileItMustHaveIsNotOpened)
{
    const std::string folder = kKilledSaveScratch + std::string("missing/");
    ASSERT_TRUE(files.loadLevel(kKilledSaveDemo));
    ASSERT_TRUE(files.saveLevelAs(folder));
    const TLevelFiles kept = levelFilesOf(folder);
    const std::string staging = folder + ".saving.Ab12Cd/";
    const struct {
        const char* name;
        const char* removed;
        const char* leftCopy;  // in a staging folder without a journal, as an earlier editor left it
        const char* reported;  // empty: opened
    } cases[] = {
        {"forest.xml", "forest.xml", "", "missing/forest.xml is missing"},
        {"index.xml", "index.xml", "", "missing/index.xml is missing"},
        {"static meshes with a copy left", "staticMeshes.xml", "staticMeshes.xml.old",
         "missing/staticMeshes.xml is missing; an unfinished save left a copy of it in "
         "data/test_editor_killed_saves/missing/.saving.Ab12Cd/"},
        {"no static meshes", "staticMeshes.xml", "", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        putBackLevelFiles(folder, kept);
        fs::remove(folder + test.removed);
        if (*test.leftCopy) {
            fs::create_directories(staging);
            std::ofstream(staging + test.leftCopy) << kept.at(test.removed);
        }
        warnings.clear();
        EXPECT_EQ(files.loadLevel(folder), !*test.reported);
        EXPECT_EQ(document.isLevelLoaded(), !*test.reported);
        if (*test.reported) {
            EXPECT_TRUE(warnings.any(std::string("Error Loading Level: data/test_editor_killed_saves/") +
                                     test.reported))
                << (warnings.all().empty() ? "" : warnings.all().back());
        }
        if (*test.leftCopy) {
            EXPECT_EQ(readText(staging + test.leftCopy), kept.at(test.removed)) << "the copy is left as it was";
        }
    }
}

// A level that carries many staging folders its recovery refuses opens in
// the editor and plays in the game, each time with one warning that counts
// them, never one for each.
TEST_F(KilledSaveTest, ManyRefusedStagingFoldersAreOneWarningAndTheLevelStillStarts)
{
    const std::string folder = kKilledSaveScratch + std::string("refused/");
    ASSERT_TRUE(files.loadLevel(kKilledSaveDemo));
    ASSERT_TRUE(files.saveLevelAs(folder));
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        const std::string staging = folder + ".saving.R" + std::to_string(100000 + i) + "/";
        fs::create_directories(staging);
        std::ofstream(staging + ".journal") << "level files journal 1\nreplace\nfile kept ../../index.xml\nend\n";
    }
    const std::string counted = "300 unfinished saves in " + folder + " could not be finished";
    const auto countedWarnings = [&] {
        return std::count_if(warnings.all().begin(), warnings.all().end(),
                             [](const std::string& text) { return text.find("unfinished save") != std::string::npos; });
    };
    warnings.clear();
    ASSERT_TRUE(files.loadLevel(folder));
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_TRUE(warnings.any(counted)) << warnings.all()[0];
    EXPECT_TRUE(warnings.any("refusing the journal of " + folder + ".saving.R100000/")) << warnings.all()[0];
    EXPECT_TRUE(warnings.any("; and 297 more")) << warnings.all()[0];
    const CGameState* menu = CGame::instance()->getStateStack().top();
    warnings.clear();
    EXPECT_TRUE(playLevel(folder));
    EXPECT_EQ(countedWarnings(), 1);
    EXPECT_TRUE(warnings.any(counted));
    EXPECT_EQ(CStagedReplacement::findStagingFolders(folder).size(), size_t(count));
    CGame::instance()->getStateStack().popTo(menu);
    harness->runFrames(1);
}

// A level file that is a link out of the game folder is refused by the
// editor's and the game's readers with the shared check's warning, and what
// it leads to is never read: read, it would be an XML error.
TEST_F(KilledSaveTest, ALevelFileLinkedOutOfTheGameFolderIsRefusedAndNotRead)
{
    const std::string folder = kKilledSaveScratch + std::string("linked/");
    ASSERT_TRUE(files.loadLevel(kKilledSaveDemo));
    ASSERT_TRUE(files.saveLevelAs(folder));
    const TLevelFiles kept = levelFilesOf(folder);
    const fs::path outside = fs::temp_directory_path() / ("velmora_linked_level_" + std::to_string(::getpid()));
    fs::create_directories(outside);
    std::ofstream(outside / "garbage.xml") << "<not-xml";
    const CGameState* menu = CGame::instance()->getStateStack().top();
    const struct {
        const char* file;
        bool played; // also played in the game
    } cases[] = {{"logic.xml", true}, {"level.xml", false}, {"units.xml", true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        putBackLevelFiles(folder, kept);
        const std::string linked = folder + test.file;
        fs::remove(linked);
        fs::create_symlink(outside / "garbage.xml", linked);
        const auto expectRefusedUnread = [&] {
            EXPECT_TRUE(warnings.any("refusing '" + linked + "': outside the game folder"))
                << (warnings.all().empty() ? "" : warnings.all()[0]);
            EXPECT_FALSE(warnings.any("XML Parser error")) << "the garbage was read";
        };
        warnings.clear();
        EXPECT_FALSE(files.loadLevel(folder));
        expectRefusedUnread();
        if (test.played) {
            warnings.clear();
            playLevel(folder);
            expectRefusedUnread();
            CGame::instance()->getStateStack().popTo(menu);
            harness->runFrames(1);
        }
        fs::remove(linked);
    }
    EXPECT_EQ(readText((outside / "garbage.xml").string()), "<not-xml");
    fs::remove_all(outside);
}

// Declared last: the game goes on playing the level. The game's loader
// finishes a killed save before it reads the level, wherever the save was
// killed, also one that a loading step later rewrites (index.xml).
TEST_F(KilledSaveTest, ASaveKilledAfterAnyStepPlaysWholeInTheGame)
{
    const std::string folder = kKilledSaveScratch + std::string("played/");
    TLevelFiles before, after;
    saveBothWays(folder, before, after);
    // The game writes index.xml anew as it loads; where the house stands
    // shows which level it read.
    before.erase("index.xml");
    after.erase("index.xml");
    const CGameState* menu = CGame::instance()->getStateStack().top();
    killAfterEveryStep(folder, before, after, [&] {
        CGame::instance()->getStateStack().popTo(menu);
        harness->runFrames(1);
        ASSERT_TRUE(playLevel(folder));
    });
}

} // namespace
