#pragma once
#include <string>

#include "engine/support/StagedReplacement.h"

class CEditorDocument;
class CLevelDescription;
class QWidget;

// Opening a level folder into the editor's engine and game, saving what the
// editor changes back into it, saving it under a new folder, and editing its
// description. Folders end with a separator and lie under "data/Levels/".
//
// The level's data in memory (its maps, its loading picture, its includes)
// keeps naming the folder it was loaded from; whatever folder the level is
// saved into, the files written there name that folder instead, so a level
// saved under a new name plays on its own files.
class CLevelFiles {
public:
    static constexpr const char* kLevelsFolder = "data/Levels/";

    explicit CLevelFiles(CEditorDocument& document);

    // The menu operations, with their questions and dialogs over `parent`.
    // File > Open with an empty folder chooses the level in the Open Level
    // dialog; the recent-file list passes its folder.
    void openLevel(const std::string& folder, QWidget* parent);
    // File > Save as: the new name from the Save level as dialog.
    void saveLevelAs(QWidget* parent);
    // Edit > Level Properties.
    void editLevelDescription(QWidget* parent);
    // With unsaved changes, "Do you want to save changes?": Yes saves into
    // the level's folder; false when the user cancelled or the save failed.
    bool askToSaveChanges(QWidget* parent);

    // The steps themselves. A level that cannot be loaded (a missing or
    // damaged file) is reported, naming the file, and leaves the editor
    // without a level; what a killed save left in its folder is finished or
    // undone first. A save that cannot write one of its files is reported
    // and leaves every file of the folder as it was; one that is killed
    // leaves them as they were or wholly saved, once the folder is next read.
    // A level that opened or saved loses what a killed Save As over it left
    // beside it.
    bool loadLevel(const std::string& folder);
    bool saveLevel(const std::string& folder);
    // Saves the open level as `folder` (under kLevelsFolder): every file of
    // the level's folder is copied there and the editor's files are written
    // into it; the level's folder becomes `folder`. A level already there is
    // replaced whole: the next reader finds it wholly old or wholly new.
    bool saveLevelAs(const std::string& folder);
    // The fault seam of every save: tests stop a save after any of its steps
    // as a kill would.
    void setSaveStepCheck(CStagedReplacement::TStepCheck check);
    // The game's level description becomes a copy of this one; the level is
    // modified.
    void setLevelDescription(const CLevelDescription& description);

private:
    // Writes every file the editor changes into `writeFolder`, naming
    // `levelFolder` in them; false when the folder cannot take them.
    bool writeLevelFiles(const std::string& writeFolder, const std::string& levelFolder,
                         const CStagedReplacement::TStepCheck& check);
    bool writeStagedFiles(CStagedReplacement& replacement);
    bool buildLevelBeside(const std::string& folder);
    static void removeLeftoverBuild(const std::string& folder);
    static bool putLevelInPlace(const std::string& building, const std::string& place,
                                const CStagedReplacement::TStepCheck& check, std::string& error);
    void failLoading(const std::string& error);

    CEditorDocument& document;
    // The folder the level in memory was loaded from.
    std::string loadedFolder;
    CStagedReplacement::TStepCheck saveStepCheck;
};
