#pragma once
#include <functional>
#include <string>
#include <vector>

struct UpdateEntry;

// One run of the updater. A launcher has downloaded an update into the update
// folder (base folder + "update/"): the files and the list "update.xml" that
// gives each file's digest and the update's version. The run checks every file
// against its digest, puts the files in place relative to the working folder
// (the game's folder), records the version in the base folder's "config.xml"
// and removes what was downloaded. It reports only through "Log/" +
// "ZarnUpdaterLog.txt" in the working folder.
//
// An update goes in whole or not at all: names that leave the game's folder
// refuse the list, each file is written beside its target and renamed over it
// once every file has been written, and the version is recorded last. Until
// then the list and the downloads stay, so a failed run can be run again.
// A base folder whose "config.xml" has no "currentversion" has no version to
// record: the update is complete without it.
//
// The copies written beside their targets are named target + ".XXXXXX". A run
// that stops early removes its own; one that was killed leaves them, so a run
// whose list it accepts first removes those beside the files the list names
// and beside "config.xml"; a run without an accepted list leaves them.
class UpdateFlow {
public:
    // Asked before each file is written beside its target and before each
    // rename; true stops the run there, with the update kept to run again.
    using StopRequest = std::function<bool()>;

    // commandLine: the base folder, with its trailing "/", as the launcher
    // passes it; a text that begins with a double quote (a program started by
    // its quoted path, with nothing more) stands for "Zarn/".
    explicit UpdateFlow(const std::string& commandLine, StopRequest stopRequested = [] { return false; });

    // True when an update was applied.
    bool Run();

private:
    bool Update();
    void ChooseFolders();
    bool StayInside(const std::vector<UpdateEntry>& entries) const;
    void RemoveEarlierStages(const std::vector<UpdateEntry>& entries) const;
    bool Stopping() const;
    bool CheckDownloads(const std::vector<UpdateEntry>& entries, std::vector<std::string>& contents) const;
    bool Install(const std::vector<UpdateEntry>& entries, const std::vector<std::string>& contents) const;
    bool StageCopies(const std::vector<UpdateEntry>& entries, const std::vector<std::string>& contents,
                     std::vector<std::string>& staged) const;
    bool RecordVersion(const std::string& version) const;
    void RemoveDownloads(const std::vector<UpdateEntry>& entries) const;

    std::string commandLine;
    StopRequest stopRequested;
    std::string baseFolder;
    std::string updateFolder;
};
