// Levels opened, edited and saved by the editor's level files over the real
// engine and game, headless: the demo level opened, saved under a new folder
// that holds every file of the level and names only itself, a house moved
// and saved, the new level played by the game; levels that cannot be read
// and folders that cannot be written.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

#include "common/FileSizeLimit.h"
#include "common/WarningRecorder.h"
#include "editor/Command.h"
#include "editor/DlgLevelDescription.h"
#include "editor/DlgOpenLevel.h"
#include "editor/EditorDocument.h"
#include "editor/EditorQtApp.h"
#include "editor/LevelFiles.h"
#include "editor/LevelFolderCopy.h"
#include "editor/ScratchLevelSuite.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Trees/Forest.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "net/LevelDescription.h"

namespace fs = std::filesystem;

namespace {

const char kDemo[] = "data/Levels/demo/";
// Outside data/Levels, so that no other test's level list sees the copies.
const char kScratch[] = "data/test_editor_levels/";

void writeText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every file below the folder, as paths relative to it. The temporary file
// of a write under way is left out unless asked for: other tests that play
// the demo level rewrite its index.xml meanwhile.
std::set<std::string> filesBelow(const std::string& folder, bool withTemporary = false)
{
    static const std::regex temporary(".*\\.[a-z]+\\.[A-Za-z0-9]{6}");
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() &&
            (withTemporary || !std::regex_match(entry.path().filename().string(), temporary)))
            files.insert(entry.path().lexically_relative(folder).generic_string());
    return files;
}

// The files the editor writes into a level folder.
const char* const kEditorFiles[] = {"forest.xml", "staticMeshes.xml", "level.xml", "index.xml", "logic.xml", "units.xml"};

// The demo's house of that name, among the placed static meshes.
CMeshInstance* findHouse()
{
    for (CSpatialElem* mesh : CEngine::instance()->getStaticMeshes()->getInstances())
        if (static_cast<CMeshInstance*>(mesh)->getName() == "house")
            return static_cast<CMeshInstance*>(mesh);
    return nullptr;
}

void moveHouse(CEditorDocument& document, const TPoint& offset)
{
    document.setCurrentManager(CEngine::instance()->getStaticMeshes());
    document.getSelection() = {findHouse()};
    document.getCommandStack().execute(new CCmdMove(offset), false);
}

// Records the editor's hooks.
class CRecordingDocument : public CEditorDocument {
public:
    void addRecentFolder(const std::string& folder) override { recent.push_back(folder); }
    void readCameraTags(const std::string& folder) override { tagsRead.push_back(folder); }
    bool writeCameraTags(const std::string& folder) override
    {
        // As the window's writer does: a failure is said and answered.
        std::ofstream file(folder + "camera_tags.xml", std::ios::binary);
        if (file << "<camera_tags>\n</camera_tags>\n")
            return true;
        logWarning("Can't save camera tags on file < %scamera_tags.xml >", folder.c_str());
        return false;
    }
    std::vector<std::string> recent;
    std::vector<std::string> tagsRead;
};

class LevelFilesTest : public ScratchLevelSuite<kScratch> {
protected:
    void openDemo() { ASSERT_TRUE(files.loadLevel(kDemo)); }
    // The demo level saved as a scratch level of that name, which is then open.
    std::string saveDemoAs(const std::string& name)
    {
        openDemo();
        const std::string folder = kScratch + name + "/";
        EXPECT_TRUE(files.saveLevelAs(folder));
        return folder;
    }
    CWarningRecorder warnings;
    CRecordingDocument document;
    CLevelFiles files{document};
};

TEST_F(LevelFilesTest, OpeningALevelLoadsItAndStartsWithNothingToUndo)
{
    document.setModified(true);
    document.getCommandStack().push(new CCmdMove(TPoint(1.0f, 0.0f, 0.0f)));
    openDemo();
    EXPECT_TRUE(document.isLevelLoaded());
    EXPECT_EQ(document.getLevelFolder(), kDemo);
    EXPECT_FALSE(document.isModified());
    EXPECT_FALSE(document.getCommandStack().canUndo());
    EXPECT_EQ(document.getCurrentManager(), nullptr);
    EXPECT_EQ(document.recent, std::vector<std::string>({kDemo}));
    EXPECT_EQ(document.tagsRead, std::vector<std::string>({kDemo}));
    EXPECT_TRUE(CEngine::instance()->getTerrain()->isValid());
    EXPECT_NE(findHouse(), nullptr);
    EXPECT_EQ(CGame::instance()->getCurrentLevelDescription()->title, "Tarn Valley");
}

// Whether a text names the demo level's folder, however it is written.
bool namesDemoFolder(std::string text)
{
    for (char& c : text)
        c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
    return text.find("data/levels/demo/") != std::string::npos;
}

TEST_F(LevelFilesTest, SaveAsCopiesEveryFileOfTheLevelAndEveryFileNamesTheNewFolder)
{
    const std::string folder = saveDemoAs("valley");
    EXPECT_EQ(document.getLevelFolder(), folder);
    EXPECT_FALSE(document.isModified());
    std::set<std::string> expected = filesBelow(kDemo);
    expected.insert("camera_tags.xml");
    EXPECT_EQ(filesBelow(folder), expected);
    EXPECT_FALSE(fs::exists(kScratch + std::string("valley.saving")));
    for (const std::string& file : filesBelow(folder))
        EXPECT_FALSE(namesDemoFolder(readText(folder + file))) << file;
    // Files the editor does not write are the demo's own, but for the folder.
    EXPECT_EQ(readText(folder + "terrain/height.raw"), readText(kDemo + std::string("terrain/height.raw")));
    EXPECT_EQ(readText(folder + "level.lua"), readText(kDemo + std::string("level.lua")));
    const std::string level = readText(folder + "level.xml");
    EXPECT_NE(level.find("\theightmap=\"data/test_editor_levels/valley/terrain/height.raw\"\n"), std::string::npos);
    EXPECT_NE(level.find("<pvs filename=\"data/test_editor_levels/valley/terrain/demo.pvs\"/>"), std::string::npos);
    EXPECT_NE(readText(folder + "index.xml").find("\tloading_screen=\"data/test_editor_levels/valley/splash.tga\"\n"),
              std::string::npos);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];

    // Saved as the same folder again: the level there is replaced in place.
    writeText(folder + "level.lua", "-- edited by hand\n");
    EXPECT_EQ(saveDemoAs("valley"), folder);
    EXPECT_EQ(filesBelow(folder), expected);
    EXPECT_EQ(readText(folder + "level.lua"), readText(kDemo + std::string("level.lua")));
    EXPECT_FALSE(fs::exists(kScratch + std::string("valley.saving")));
    EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];
}

TEST_F(LevelFilesTest, AFolderReferenceIsFoundWhateverItsCaseAndSeparators)
{
    const CLevelFolderCopy copy("data/Levels/demo/", "data/Levels/copy/");
    const struct {
        const char* text;
        const char* retargeted;
    } cases[] = {
        {"a=\"data/Levels/demo/x.tga\"", "a=\"data/Levels/copy/x.tga\""},
        {"DATA\\levels\\Demo\\x.tga data/levels/demo/", "data/Levels/copy/x.tga data/Levels/copy/"},
        {"data/Levels/demo2/x data/Levels/dem", "data/Levels/demo2/x data/Levels/dem"},
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(copy.retarget(test.text), test.retargeted) << test.text;
}

// Levels that cannot be read: each is reported naming the file at fault, and
// the editor goes on without a level, ready to open another.
TEST_F(LevelFilesTest, ALevelThatCannotBeReadLeavesTheEditorWithoutALevel)
{
    const std::string damaged = saveDemoAs("damaged");
    const struct {
        const char* name;
        std::string folder;
        std::string brokenFile;
        std::string named;
    } cases[] = {
        {"missing folder", kScratch + std::string("none/"), "", "none/logic.xml"},
        {"damaged level.xml", damaged, "level.xml", "damaged/level.xml"},
        {"damaged logic.xml", damaged, "logic.xml", "damaged/logic.xml"},
        {"outside the game folder", "../outside/", "", "../outside/"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::string kept;
        if (!test.brokenFile.empty()) {
            kept = readText(test.folder + test.brokenFile);
            writeText(test.folder + test.brokenFile, kept.substr(0, kept.size() / 2));
        }
        warnings.clear();
        EXPECT_FALSE(files.loadLevel(test.folder));
        if (!test.brokenFile.empty())
            writeText(test.folder + test.brokenFile, kept);
        ASSERT_FALSE(warnings.all().empty());
        const std::string& reported = warnings.all().back();
        EXPECT_EQ(reported.rfind("Error Loading Level: ", 0), 0u) << reported;
        EXPECT_NE(reported.find(test.named), std::string::npos) << reported;
        EXPECT_FALSE(document.isLevelLoaded());
        EXPECT_EQ(document.getLevelFolder(), "");
        openDemo();
    }
}

TEST_F(LevelFilesTest, ASaveThatCannotWriteLeavesTheFolderAsItWas)
{
    const std::string folder = saveDemoAs("readonly");
    moveHouse(document, TPoint(-6.0f, 0.0f, 0.0f));
    std::map<std::string, std::string> saved;
    for (const char* file : kEditorFiles)
        saved[file] = readText(folder + file);
    const std::set<std::string> before = filesBelow(folder, true);
    {
        const CFileSizeLimit full;
        warnings.clear();
        EXPECT_FALSE(files.saveLevel(folder));
        EXPECT_FALSE(files.saveLevelAs(kScratch + std::string("never/")));
    }
    EXPECT_EQ(warnings.all().size(), 2u);
    EXPECT_TRUE(warnings.any("CLevelFiles: cannot save the level into 'data/test_editor_levels/readonly/'"));
    EXPECT_TRUE(warnings.any("CLevelFiles: cannot save the level as 'data/test_editor_levels/never/'"));
    EXPECT_TRUE(document.isModified());
    EXPECT_EQ(document.getLevelFolder(), folder);
    for (const char* file : kEditorFiles)
        EXPECT_EQ(readText(folder + file), saved[file]) << file;
    EXPECT_FALSE(fs::exists(kScratch + std::string("never")));
    EXPECT_FALSE(fs::exists(kScratch + std::string("never.saving")));
    EXPECT_EQ(filesBelow(folder, true), before) << "no file left half-written";
}

// Once the folder takes a file, each writer's own failure (a full disk, its
// file's path taken by a folder) is a failed save: File > Save says so, and
// Open answered Yes stays on the level; the level stays modified and no
// file is left cut short.
TEST_F(LevelFilesTest, AWriterThatFailsFailsTheSaveAndWhatAskedForIt)
{
    editorQtApp();
    const std::string folder = saveDemoAs("blocked");
    const std::set<std::string> before = filesBelow(folder);
    for (const char* blocked : {"forest.xml", "staticMeshes.xml", "level.xml", "index.xml", "logic.xml", "units.xml",
                                "camera_tags.xml"}) {
        for (bool atOpen : {false, true}) {
            SCOPED_TRACE(std::string(blocked) + (atOpen ? " at Open" : " at Save"));
            const std::string kept = readText(folder + blocked);
            fs::remove(folder + blocked);
            fs::create_directory(folder + blocked);
            moveHouse(document, TPoint(-6.0f, 0.0f, 0.0f));
            warnings.clear();
            if (atOpen) {
                CMessageBoxAnswer yes(QMessageBox::Yes);
                files.openLevel(kDemo, nullptr);
            } else {
                EXPECT_FALSE(files.saveLevel(folder));
            }
            EXPECT_FALSE(warnings.all().empty());
            EXPECT_EQ(document.getLevelFolder(), folder);
            EXPECT_TRUE(document.isModified());
            EXPECT_TRUE(fs::is_directory(folder + blocked));
            std::set<std::string> left = filesBelow(folder, true);
            left.insert(blocked);
            EXPECT_EQ(left, before) << "no file left half-written";
            fs::remove(folder + blocked);
            writeText(folder + blocked, kept);
            document.getCommandStack().undo();
        }
    }
}

// Edit > Level Properties: OK without a change leaves the level unmodified;
// OK with a new title modifies it.
TEST_F(LevelFilesTest, LevelPropertiesModifyTheLevelOnlyWhenAFieldChanged)
{
    editorQtApp();
    openDemo();
    for (const char* title : {"Tarn Valley", "Ford at Dusk"}) {
        SCOPED_TRACE(title);
        QTimer::singleShot(0, [title] {
            auto* dialog = qobject_cast<CDlgLevelDescription*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->titleEdit()->setText(title);
            dialog->accept();
        });
        files.editLevelDescription(nullptr);
        EXPECT_EQ(CGame::instance()->getCurrentLevelDescription()->title, title);
        EXPECT_EQ(document.isModified(), std::string(title) != "Tarn Valley");
    }
}

// The house named "house" as the editor writes it, before and after the
// designer moved it 6 units west onto the higher ground beside it.
const char kHouseAtStart[] = "\tname=\"house\"\n\toffset=\"-0.2\"\n\tpitch=\"0\"\n\tposition=\"-60 33.9995 9\"\n";
const char kHouseMoved[] = "\tname=\"house\"\n\toffset=\"-0.2\"\n\tpitch=\"0\"\n\tposition=\"-66 34.0499 9\"\n";

// A save that one file stops (logic.xml cannot be replaced: a folder took
// its name) fails whole: every file of the level keeps its bytes, and
// nothing of the save is left behind. Once the file can be written, the same
// save goes through.
TEST_F(LevelFilesTest, ASaveStoppedByOneFileLeavesEveryFileOfTheLevelAsItWas)
{
    const std::string folder = saveDemoAs("stopped");
    moveHouse(document, TPoint(-6.0f, 0.0f, 0.0f));
    const std::string logic = readText(folder + "logic.xml");
    fs::remove(folder + "logic.xml");
    fs::create_directory(folder + "logic.xml");
    const std::set<std::string> before = filesBelow(folder, true);
    std::map<std::string, std::string> bytes;
    for (const std::string& file : before)
        bytes[file] = readText(folder + file);
    warnings.clear();
    EXPECT_FALSE(files.saveLevel(folder));
    EXPECT_TRUE(warnings.any("logic.xml")) << (warnings.all().empty() ? "" : warnings.all()[0]);
    EXPECT_TRUE(document.isModified());
    EXPECT_TRUE(fs::is_directory(folder + "logic.xml"));
    EXPECT_EQ(filesBelow(folder, true), before) << "nothing of the save is left";
    for (const std::string& file : before)
        EXPECT_EQ(readText(folder + file), bytes[file]) << file;

    fs::remove(folder + "logic.xml");
    writeText(folder + "logic.xml", logic);
    ASSERT_TRUE(files.saveLevel(folder));
    EXPECT_NE(readText(folder + "staticMeshes.xml").find(kHouseMoved), std::string::npos);
    std::set<std::string> after = before;
    after.insert("logic.xml");
    EXPECT_EQ(filesBelow(folder, true), after);
}

TEST_F(LevelFilesTest, TheLevelDescriptionModifiesTheLevelAndTheNextSaveWritesIt)
{
    const std::string folder = saveDemoAs("described");
    // The count of loading steps is the game's own, which every play of the
    // demo may write back.
    CLevelDescription description = *CGame::instance()->getCurrentLevelDescription();
    description.title = "Ford at Dusk";
    description.max_players = 4;
    files.setLevelDescription(description);
    EXPECT_TRUE(document.isModified());
    EXPECT_EQ(CGame::instance()->getCurrentLevelDescription()->title, "Ford at Dusk");
    ASSERT_TRUE(files.saveLevel(folder));
    EXPECT_EQ(readText(folder + "index.xml"),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
              "<level_description\n"
              "\tauthor=\"Velmora team\"\n"
              "\tcampaign=\"\"\n"
              "\tchapter=\"-1\"\n"
              "\tdescription=\"A river valley at the edge of the Tarn: a village and its windmill by the forest, and the "
              "field where a banner stands in a ring of stones. Hold the crossing.\"\n"
              "\tloading_screen=\"data/test_editor_levels/described/splash.tga\"\n"
              "\tmax_players=\"4\"\n"
              "\trules=\"skirmish\"\n"
              "\tsnapshot=\"data/ui/default_level_snapshot.jpg\"\n"
              "\ttitle=\"Ford at Dusk\"\n"
              "\ttotal_notifications_count=\"" + std::to_string(description.total_notifications_count) + "\"\n"
              ">\n"
              "</level_description>\n");
}

TEST_F(LevelFilesTest, AMovedHouseIsSavedAndItsUndoSavesTheLevelAsBefore)
{
    const std::string folder = saveDemoAs("moved");
    std::map<std::string, std::string> saved;
    for (const char* file : kEditorFiles)
        saved[file] = readText(folder + file);
    ASSERT_NE(saved["staticMeshes.xml"].find(kHouseAtStart), std::string::npos);

    moveHouse(document, TPoint(-6.0f, 0.0f, 0.0f));
    EXPECT_TRUE(document.isModified());
    ASSERT_TRUE(files.saveLevel(folder));
    EXPECT_FALSE(document.isModified());
    std::string expected = saved["staticMeshes.xml"];
    expected.replace(expected.find(kHouseAtStart), sizeof(kHouseAtStart) - 1, kHouseMoved);
    EXPECT_EQ(readText(folder + "staticMeshes.xml"), expected);
    for (const char* file : kEditorFiles) {
        if (std::string(file) != "staticMeshes.xml") {
            EXPECT_EQ(readText(folder + file), saved[file]) << file;
        }
    }

    document.getCommandStack().undo();
    ASSERT_TRUE(files.saveLevel(folder));
    for (const char* file : kEditorFiles)
        EXPECT_EQ(readText(folder + file), saved[file]) << file;
}

TEST_F(LevelFilesTest, OpeningAnotherLevelWithUnsavedChangesAsksFirst)
{
    editorQtApp();
    const std::string folder = saveDemoAs("asked");
    moveHouse(document, TPoint(-6.0f, 0.0f, 0.0f));
    {
        CMessageBoxAnswer cancel(QMessageBox::Cancel);
        files.openLevel(kDemo, nullptr);
        EXPECT_EQ(cancel.text, "Do you want to save changes?");
    }
    EXPECT_EQ(document.getLevelFolder(), folder);
    EXPECT_TRUE(document.isModified());
    {
        CMessageBoxAnswer yes(QMessageBox::Yes);
        files.openLevel(kDemo, nullptr);
    }
    EXPECT_NE(readText(folder + "staticMeshes.xml").find(kHouseMoved), std::string::npos);
    EXPECT_EQ(document.getLevelFolder(), kDemo);
    // The demo itself is dropped unsaved.
    const std::string demoMeshes = readText(kDemo + std::string("staticMeshes.xml"));
    moveHouse(document, TPoint(0.0f, 0.0f, 4.0f));
    {
        CMessageBoxAnswer no(QMessageBox::No);
        files.openLevel(folder, nullptr);
    }
    EXPECT_EQ(document.getLevelFolder(), folder);
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(readText(kDemo + std::string("staticMeshes.xml")), demoMeshes);
}

// File > Open without a folder: the level chosen in the Open Level dialog,
// nothing when it is cancelled.
TEST_F(LevelFilesTest, OpenWithoutAFolderLoadsTheLevelChosenInTheDialog)
{
    editorQtApp();
    const std::string folder = saveDemoAs("chosen");
    for (bool choose : {false, true}) {
        SCOPED_TRACE(choose);
        QTimer::singleShot(0, [choose] {
            auto* dialog = qobject_cast<CDlgOpenLevel*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (!choose) {
                dialog->reject();
                return;
            }
            dialog->levelList()->setCurrentItem(dialog->levelList()->findItems("Tarn Valley", Qt::MatchExactly)[0]);
            dialog->accept();
        });
        files.openLevel("", nullptr);
        EXPECT_EQ(document.getLevelFolder(), choose ? kDemo : folder);
    }
}

// The trees of a forest file, each as "type position offset" as written.
std::multiset<std::string> forestTrees(const std::string& text, const std::string& onlyType = std::string())
{
    static const std::regex tree("<tree\\s[^>]*>");
    static const std::regex type("type=\"([^\"]*)\""), position("position=\"([^\"]*)\""),
        offset("offset=\"([^\"]*)\"");
    std::multiset<std::string> trees;
    for (std::sregex_iterator it(text.begin(), text.end(), tree), end; it != end; ++it) {
        const std::string element = it->str();
        std::smatch t, p, o;
        std::regex_search(element, t, type);
        std::regex_search(element, p, position);
        std::regex_search(element, o, offset);
        if (onlyType.empty() || t[1] == onlyType)
            trees.insert(t[1].str() + " " + p[1].str() + " " + o[1].str());
    }
    return trees;
}

// The hazels lose their definition to one whose model is not there: the
// forest cannot show them, yet every Save writes them back as they were
// read, and the definition with them.
TEST_F(LevelFilesTest, TreesOfAKindThatCannotBeShownAreSavedAsTheyWereRead)
{
    const std::string folder = saveDemoAs("hazels");
    std::string forest = readText(folder + "forest.xml");
    const std::string hazel = "<tree_def name=\"hazel\"";
    ASSERT_NE(forest.find(hazel), std::string::npos);
    forest.replace(forest.find(hazel), hazel.size(), "<tree_def name=\"witch_hazel\"");
    writeText(folder + "forest.xml", forest);
    const std::multiset<std::string> hazels = forestTrees(forest, "hazel");
    const size_t trees = forestTrees(forest).size();
    ASSERT_GT(hazels.size(), 100u);
    ASSERT_EQ(trees, 2400u);
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE("save " + std::to_string(save + 1));
        ASSERT_TRUE(files.loadLevel(folder));
        EXPECT_EQ(CEngine::instance()->getForest()->getTreeInstances().size(), trees - hazels.size());
        moveHouse(document, TPoint(-6.0f, 0.0f, 0.0f));
        ASSERT_TRUE(files.saveLevel(folder));
        const std::string saved = readText(folder + "forest.xml");
        EXPECT_EQ(forestTrees(saved).size(), trees);
        EXPECT_EQ(forestTrees(saved, "hazel"), hazels);
        EXPECT_NE(saved.find("\tname=\"witch_hazel\"\n"), std::string::npos);
        EXPECT_NE(saved.find("instances_count=\"2400\" cores_count=\"3\""), std::string::npos);
    }
}

// Sets or clears the file's immutable flag, with which the system refuses to
// replace it; false when it may not be set here.
bool setImmutable(const std::string& path, bool on)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    return done;
}

// The files made immutable, made plain again whatever the test found.
struct TImmutableFiles {
    ~TImmutableFiles()
    {
        for (const std::string& path : paths)
            setImmutable(path, false);
    }
    bool add(const std::string& path)
    {
        paths.push_back(path);
        return setImmutable(path, true);
    }
    std::vector<std::string> paths;
};

// A save that one file refuses (logic.xml may not be replaced) after the
// files before it were replaced puts them back and says that every file is
// as it was. When a replaced file refuses too (staticMeshes.xml), the old files
// can't all be put back: the save says so, and opening the level again puts
// them back.
TEST_F(LevelFilesTest, ASaveRefusedOnOneFileSaysWhetherTheOldFilesAreBack)
{
    const std::string folder = saveDemoAs("refused");
    const std::set<std::string> before = filesBelow(folder, true);
    std::map<std::string, std::string> bytes;
    for (const std::string& file : before)
        bytes[file] = readText(folder + file);
    TImmutableFiles immutable;
    if (!immutable.add(folder + "logic.xml"))
        GTEST_SKIP() << "files cannot be made immutable here";
    moveHouse(document, TPoint(-6.0f, 0.0f, 0.0f));
    warnings.clear();
    EXPECT_FALSE(files.saveLevel(folder));
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_EQ(warnings.all()[0], "CLevelFiles: cannot save the level into '" + folder + "': can't replace " + folder +
                                     "logic.xml: Operation not permitted; every file is left as it was");
    EXPECT_EQ(filesBelow(folder, true), before);
    for (const std::string& file : before)
        EXPECT_EQ(readText(folder + file), bytes[file]) << file;

    files.setSaveStepCheck([&](const std::string& step) {
        if (step == "replace staticMeshes.xml")
            immutable.add(folder + "staticMeshes.xml");
        return true;
    });
    warnings.clear();
    EXPECT_FALSE(files.saveLevel(folder));
    files.setSaveStepCheck(CStagedReplacement::TStepCheck());
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_TRUE(warnings.any("can't replace " + folder + "logic.xml: Operation not permitted; some files are saved "
                             "and the old ones can't all be put back (can't replace " + folder +
                             "staticMeshes.xml: Operation not permitted): opening the level again finishes the save or "
                             "puts them back"))
        << warnings.all()[0];
    EXPECT_TRUE(readText(folder + "staticMeshes.xml") != bytes["staticMeshes.xml"])
        << "the moved house stays until the next opening";
    setImmutable(folder + "staticMeshes.xml", false);
    setImmutable(folder + "logic.xml", false);
    ASSERT_TRUE(files.loadLevel(folder));
    EXPECT_EQ(filesBelow(folder, true), before);
    for (const std::string& file : before)
        EXPECT_EQ(readText(folder + file), bytes[file]) << file;
}

// Declared last: the game goes on playing the level.
TEST_F(LevelFilesTest, TheGamePlaysALevelSavedAsANewOneOnItsOwnFiles)
{
    const std::string folder = saveDemoAs("played");
    moveHouse(document, TPoint(-6.0f, 0.0f, 0.0f));
    ASSERT_TRUE(files.saveLevel(folder));
    warnings.clear();
    ASSERT_TRUE(playLevel(folder));
    CGame* game = CGame::instance();
    harness->runFrames(2);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];
    EXPECT_EQ(game->getLevelFolder(), folder);
    const CMeshInstance* house = findHouse();
    ASSERT_NE(house, nullptr);
    EXPECT_FLOAT_EQ(house->get_position().x, -66.0f);
}

} // namespace
