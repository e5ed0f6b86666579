#pragma once
#include <string>
#include <utility>

#include "engine/support/StagedReplacement.h"

// A level's files name the level's own folder (level.xml's maps and
// visibility file, index.xml's loading picture, logic.xml's includes, paths
// in its scripts). A level saved under another folder must name that folder
// instead, or it would go on playing the old level's files.
//
// Folders end with a separator. References are matched without regard to
// letter case and with '/' and '\' alike, as the game resolves them; what
// replaces them is the new folder as given.
class CLevelFolderCopy {
public:
    CLevelFolderCopy(std::string fromFolder, std::string toFolder);

    // Copies every regular file below the old folder into `destination`
    // (toFolder or a folder that will be renamed to it), sub-folders
    // included, with the text files' references retargeted. Links are not
    // followed, and the staging folders of saves are not copied. False, with
    // `error` naming the file, at the first failure; false with no error when
    // the step check stopped the copy.
    bool copyFiles(const std::string& destination, std::string& error) const;
    // The fault seam: called after each file copied ("copy <path>").
    void setStepCheck(CStagedReplacement::TStepCheck check) { stepCheck = std::move(check); }
    // Rewrites one text file in place (atomically) when it names the old
    // folder; false, with `error`, when it cannot be read or written.
    bool retargetFile(const std::string& path, std::string& error) const;
    // The text with every reference to the old folder replaced.
    std::string retarget(const std::string& text) const;
    // Whether the file's references are retargeted (".xml" and ".lua").
    static bool isTextFile(const std::string& path);

private:
    bool copyFile(const std::string& source, const std::string& target, std::string& error) const;

    std::string fromFolder;
    std::string toFolder;
    CStagedReplacement::TStepCheck stepCheck;
};
