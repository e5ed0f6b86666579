#include "editor/LevelFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <system_error>
#include <vector>

#include <QMessageBox>

#include "editor/DlgLevelDescription.h"
#include "editor/DlgOpenLevel.h"
#include "editor/EditorDocument.h"
#include "editor/LevelFolderCopy.h"
#include "editor/SaveLevelAsDlg.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Trees/Forest.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/ReplacementJournal.h"
#include "engine/support/StagedReplacement.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/level/Mission.h"
#include "game/level/MissionManager.h"
#include "net/LevelDescription.h"
#include "net/NetManager.h"

namespace fs = std::filesystem;

namespace {

// The files of the level the editor writes into its folder, and the camera
// views it keeps beside them, which a document may keep elsewhere.
const char* const kWrittenFiles[] = {"forest.xml", "staticMeshes.xml", "level.xml",
                                     "index.xml",  "logic.xml",        "units.xml"};
const char kCameraTagsFile[] = "camera_tags.xml";
// The files every level has besides its logic and environment, which the
// game's reader asks for itself.
const char* const kRequiredFiles[] = {"index.xml", "forest.xml"};
// The names under which a save's staging folder holds a file: the new file,
// the kept old one, and the old one of a save that kept no journal.
const char* const kStagedCopySuffixes[] = {"", CReplacementJournal::kKeptSuffix, ".old"};

std::string withSeparator(const std::string& folder)
{
    return folder.empty() || isPathSeparator(folder.back()) ? folder : folder + "/";
}

// The level folder's own path, as found on disk, without its separator.
std::string levelPlace(const std::string& folder)
{
    const std::string resolved = resolvePath(folder);
    return resolved.substr(0, resolved.size() - 1);
}

// Where a Save As builds the level it puts in place of `folder`: beside it,
// without a separator, so that a link found there is removed, not followed.
std::string folderBuiltBeside(const std::string& folder)
{
    return levelPlace(folder) + CLevelDescription::kNewFolderSuffix;
}

bool sameFolder(const std::string& a, const std::string& b)
{
    return compareNoCase(resolvePath(a), resolvePath(b)) == 0;
}

// Whether a new file can be written in the folder: a fresh temporary file
// with a line in it is written and removed again.
bool canWriteInto(const std::string& folder, std::string& error)
{
    const std::string probe = writeTemporaryFile(folder + "index.xml", "\n", error);
    if (probe.empty())
        return false;
    std::error_code ignored;
    fs::remove(probe, ignored);
    return true;
}

// A missing file that every level has, or whose copy an unfinished save left
// in the folder, would show the level without its contents, and a Save
// would write them over as nothing: such a level is not opened. Empty when
// none is missing (a level may have no static meshes, units or camera tags).
std::string findMissingFile(const std::string& folder)
{
    for (const char* file : kRequiredFiles)
        if (!fileExists(folder + file))
            return folder + file + " is missing";
    std::vector<std::string> files(std::begin(kWrittenFiles), std::end(kWrittenFiles));
    files.push_back(kCameraTagsFile);
    for (const std::string& staging : CStagedReplacement::findStagingFolders(folder))
        for (const std::string& file : files)
            for (const char* suffix : kStagedCopySuffixes)
                if (!fileExists(folder + file) && fileExists(staging + file + suffix))
                    return folder + file + " is missing; an unfinished save left a copy of it in " + staging;
    return std::string();
}

// Whether the fields the description dialog edits are the same: OK without
// a change changes nothing.
bool sameDialogFields(const CLevelDescription& a, const CLevelDescription& b)
{
    return a.title == b.title && a.author == b.author && a.description == b.description &&
           a.max_players == b.max_players && a.rules == b.rules;
}

// The error text of a load: the first reader that failed names its file.
std::string loadError(bool logicRead, const CGame& game, const CEngine& engine, const std::string& folder)
{
    if (!logicRead && !game.getError().empty())
        return game.getError();
    if (!engine.getError().empty())
        return engine.getError();
    return folder + "level.xml gives the level no terrain";
}

} // namespace

CLevelFiles::CLevelFiles(CEditorDocument& document) : document(document)
{
}

bool CLevelFiles::askToSaveChanges(QWidget* parent)
{
    if (!document.isModified())
        return true;
    const auto answer = QMessageBox::question(parent, QString(), "Do you want to save changes?",
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    // A failed save keeps the level open and modified: what asked goes no further.
    return answer != QMessageBox::Yes || saveLevel(document.getLevelFolder());
}

void CLevelFiles::openLevel(const std::string& folder, QWidget* parent)
{
    if (!askToSaveChanges(parent))
        return;
    if (!folder.empty()) {
        loadLevel(folder);
        return;
    }
    CDlgOpenLevel dialog(parent);
    dialog.exec();
    if (!dialog.getSelectedFolder().empty())
        loadLevel(dialog.getSelectedFolder());
}

bool CLevelFiles::loadLevel(const std::string& path)
{
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    const std::string folder = withSeparator(path);
    document.setLevelLoaded(false);
    document.getCommandStack().clear();
    document.getSelection().clear();
    document.setLevelFolder(folder);
    if (resolveGameFile(folder, "CLevelFiles").empty()) {
        failLoading("Level folder " + folder + " lies outside the game folder");
        return false;
    }
    // A save that was killed half-way is finished or undone before a file
    // of the level is read.
    CStagedReplacement::recover(folder);
    document.showLoadProgress(true);
    CArmyManager* army = game->getArmyManager();
    army->getVehicleManager().clear();
    army->getVehicleManager().load();
    const bool logicRead = game->loadLevelLogic(folder, true);
    const CTerrain* terrain = engine->getTerrain();
    if (!logicRead || !engine->getError().empty() || !terrain || !terrain->isValid()) {
        failLoading(loadError(logicRead, *game, *engine, folder));
        return false;
    }
    CMissionManager* missions = game->getMissionManager();
    for (const std::string& name : missions->getMissionNames())
        missions->getMission(name)->clearTimeLimit();
    const std::string missing = findMissingFile(folder);
    if (!missing.empty()) {
        failLoading(missing);
        return false;
    }
    document.refreshCollisions();
    if (!army->load(folder + "units.xml") && fileExists(folder + "units.xml")) {
        failLoading(army->getError());
        return false;
    }
    removeLeftoverBuild(folder);
    loadedFolder = folder;
    document.setCurrentManager(nullptr);
    document.levelContentsChanged();
    document.addRecentFolder(folder);
    document.setLevelLoaded(true);
    document.readCameraTags(folder);
    document.setModified(false);
    document.showLoadProgress(false);
    return true;
}

void CLevelFiles::failLoading(const std::string& error)
{
    logWarning("Error Loading Level: %s", error.c_str());
    // What was read of the level goes: the editor goes on without one.
    if (CGame* game = CGame::instance())
        game->resetLevelData();
    document.setLevelFolder(std::string());
    loadedFolder.clear();
    document.setModified(false);
    document.showLoadProgress(false);
}

bool CLevelFiles::saveLevel(const std::string& path)
{
    const std::string folder = withSeparator(path);
    if (!writeLevelFiles(folder, folder, saveStepCheck))
        return false;
    removeLeftoverBuild(folder);
    document.addRecentFolder(folder);
    document.setModified(false);
    return true;
}

bool CLevelFiles::writeLevelFiles(const std::string& writeFolder, const std::string& levelFolder,
                                  const CStagedReplacement::TStepCheck& check)
{
    std::string error;
    if (resolveGameFile(writeFolder, "CLevelFiles").empty())
        return false;
    // What a killed save left here is finished first: its journal must never
    // later replace the files this save writes.
    CStagedReplacement::recover(writeFolder);
    CStagedReplacement replacement(writeFolder, check);
    if (!canWriteInto(writeFolder, error) || !replacement.begin(error)) {
        if (!replacement.isStopped())
            logWarning("CLevelFiles: cannot save the level into '%s': %s", writeFolder.c_str(), error.c_str());
        return false;
    }
    // Every file is written into the staging folder first, and the targets
    // are replaced only once all were written: a save that fails or is
    // killed half-way leaves the level as it was, or wholly saved. Each
    // writer says why its file is missing.
    const std::string& staging = replacement.getStagingFolder();
    bool written = writeStagedFiles(replacement);
    std::vector<std::string> files;
    for (const char* file : kWrittenFiles)
        if (fileExists(staging + file))
            files.push_back(file);
    written = written && files.size() == std::size(kWrittenFiles);
    if (fileExists(staging + kCameraTagsFile))
        files.push_back(kCameraTagsFile);
    if (written && !sameFolder(loadedFolder, levelFolder)) {
        const CLevelFolderCopy retarget(loadedFolder, levelFolder);
        for (const std::string& file : files)
            written = written && retarget.retargetFile(staging + file, error) && replacement.passStep("retarget " + file);
    }
    written = written && replacement.replace(files, error);
    if (!written && !error.empty())
        logWarning("CLevelFiles: cannot save the level into '%s': %s", writeFolder.c_str(), error.c_str());
    return written;
}

// The writers of the files the editor changes; false when one said it failed
// or the save was stopped.
bool CLevelFiles::writeStagedFiles(CStagedReplacement& replacement)
{
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    const std::string& staging = replacement.getStagingFolder();
    const std::pair<const char*, std::function<void()>> writers[] = {
        {"forest.xml", [&] { engine->getForest()->save(staging + "forest.xml"); }},
        {"staticMeshes.xml", [&] { engine->getStaticMeshes()->save(staging + "staticMeshes.xml"); }},
        {"level.xml", [&] { engine->saveLevelEnvironment(staging); }},
        {"index.xml and logic.xml", [&] { game->saveLevelLogic(staging); }},
        {"units.xml", [&] { game->getArmyManager()->save(staging + "units.xml"); }},
    };
    for (const auto& [file, write] : writers) {
        write();
        if (!replacement.passStep(std::string("write ") + file))
            return false;
    }
    return document.writeCameraTags(staging) && replacement.passStep("write camera_tags.xml");
}

void CLevelFiles::setSaveStepCheck(CStagedReplacement::TStepCheck check)
{
    saveStepCheck = std::move(check);
}

bool CLevelFiles::saveLevelAs(const std::string& path)
{
    const std::string folder = withSeparator(path);
    if (resolveGameFile(folder, "CLevelFiles").empty())
        return false;
    if (sameFolder(folder, document.getLevelFolder()))
        return saveLevel(folder);
    if (!buildLevelBeside(folder))
        return false;
    document.setLevelFolder(folder);
    document.addRecentFolder(folder);
    document.setModified(false);
    CGame::instance()->getNetManager()->scanLevels();
    return true;
}

// The new level is put together in a folder beside its place and put there
// whole, also over a level of that name: a failure or a kill at any point
// leaves the old level (or no level) whole, or the new one.
bool CLevelFiles::buildLevelBeside(const std::string& folder)
{
    const std::string place = levelPlace(folder);
    const std::string built = folderBuiltBeside(folder);
    const std::string building = built + "/";
    // A stop halts every later step too, and leaves what is on disk as a
    // kill would.
    bool stopped = false;
    const CStagedReplacement::TStepCheck check = [this, &stopped](const std::string& step) {
        stopped = stopped || (saveStepCheck && !saveStepCheck(step));
        return !stopped;
    };
    std::error_code failure;
    fs::remove_all(built, failure);
    std::string error;
    CLevelFolderCopy copy(document.getLevelFolder(), folder);
    copy.setStepCheck(check);
    const bool saved = fs::create_directories(building, failure) && copy.copyFiles(building, error) &&
                       writeLevelFiles(building, folder, check) && !stopped &&
                       putLevelInPlace(building, place, check, error);
    if (saved || stopped)
        return saved;
    if (error.empty())
        error = failure ? failure.message() : std::string("the level files could not be written");
    logWarning("CLevelFiles: cannot save the level as '%s': %s", folder.c_str(), error.c_str());
    fs::remove_all(built, failure);
    return false;
}

// A Save As over the level that was killed left beside it either the new
// level, whole or in part, before the two were exchanged, or the old level
// after it. Either way the level in its place is whole, never this folder's
// only copy: once the level opened or saved, the folder goes.
void CLevelFiles::removeLeftoverBuild(const std::string& folder)
{
    const std::string leftover = folderBuiltBeside(folder);
    std::error_code failure;
    if (!fs::exists(fs::symlink_status(leftover, failure)))
        return;
    fs::remove_all(leftover, failure);
    if (failure)
        logWarning("CLevelFiles: what a killed Save As left in '%s' can't be removed: %s", leftover.c_str(),
                   failure.message().c_str());
}

// A free place takes the built level by a rename; a level in its place is
// exchanged with it in one step, and then goes from beside it.
bool CLevelFiles::putLevelInPlace(const std::string& building, const std::string& place,
                                  const CStagedReplacement::TStepCheck& check, std::string& error)
{
    const std::string built = building.substr(0, building.size() - 1);
    struct stat status {};
    const bool taken = ::lstat(place.c_str(), &status) == 0;
    if (taken && !S_ISDIR(status.st_mode)) {
        error = place + " is not a folder";
        return false;
    }
    const int placed = taken ? ::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, place.c_str(), RENAME_EXCHANGE)
                             : ::rename(built.c_str(), place.c_str());
    if (placed != 0) {
        const int failure = errno;
        // Some disks cannot exchange two folders; the old level is kept whole.
        error = taken && (failure == EINVAL || failure == ENOSYS)
                    ? "the disk can't replace the level in " + place + " whole; save it under a new name"
                    : "can't put the new level in place of " + place + ": " + std::strerror(failure);
        return false;
    }
    syncFolder(getFolderPath(place));
    if (!check(taken ? "exchange folders" : "rename folder"))
        return false;
    if (!taken)
        return true;
    std::error_code failure;
    fs::remove_all(built, failure);
    if (failure)
        logWarning("CLevelFiles: the level saved over stays beside it in '%s': %s", building.c_str(),
                   failure.message().c_str());
    return check("remove old level");
}

void CLevelFiles::saveLevelAs(QWidget* parent)
{
    CSaveLevelAsDlg dialog(kLevelsFolder, document.getLevelFolder(), parent);
    if (dialog.exec() == QDialog::Accepted)
        saveLevelAs(dialog.getFolder());
}

void CLevelFiles::editLevelDescription(QWidget* parent)
{
    const CLevelDescription* current = CGame::instance()->getCurrentLevelDescription();
    if (!current)
        return;
    CDlgLevelDescription dialog(*current, parent);
    if (dialog.exec() == QDialog::Accepted && !sameDialogFields(dialog.getDescription(), *current))
        setLevelDescription(dialog.getDescription());
}

void CLevelFiles::setLevelDescription(const CLevelDescription& description)
{
    CGame::instance()->setCurrentLevelDescription(description);
    document.setModified(true);
}
