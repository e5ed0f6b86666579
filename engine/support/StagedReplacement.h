#pragma once
#include <functional>
#include <string>
#include <vector>

class CReplacementJournal;

// Replaces several files of one folder so that whoever reads the folder
// after the writer was killed, at any point, finds all the old files or all
// the new ones:
//  1. the new files are written into a fresh staging folder inside the
//     folder (".saving.XXXXXX"), which the writer holds locked;
//  2. each old file is kept in the staging folder under a second name;
//  3. a journal naming the files is written there, flushed and renamed into
//     place: from this commit point on, the new files are the folder's;
//  4. each new file is renamed over its old one, and the folder flushed;
//  5. the journal goes, then the staging folder.
// A failure after the commit point turns the journal to an undo first, then
// puts the kept files back. Whoever reads the folder next calls recover():
// a staging folder without a journal never counted and goes; one with a
// journal has its replacement (or undo) finished and then goes. Recovery
// takes the same steps, each of which finds done what a killed run did, so
// a recovery that is killed is finished by the next one. A staging folder
// locked by a writer still at work is left alone.
//
// Folders are game paths ending with a separator. Names from a journal go
// through the game's folder check; the journal and the staged files are
// opened without following links, as the staging folder is. A journal that
// cannot be read, is a link, or names other than plain files is refused,
// touching nothing; one recovery reports all it refused in one warning.
class CStagedReplacement {
public:
    // The fault seam: called after each step that changes something on
    // disk, with the step's name; false stops everything there, as a kill
    // would, leaving the files as they are.
    using TStepCheck = std::function<bool(const std::string& step)>;

    static constexpr const char* kStagingPrefix = ".saving.";

    explicit CStagedReplacement(std::string folder, TStepCheck stepCheck = TStepCheck());
    // Removes a staging folder whose replacement never reached its commit
    // point, unless the seam stopped it.
    ~CStagedReplacement();
    CStagedReplacement(const CStagedReplacement&) = delete;
    CStagedReplacement& operator=(const CStagedReplacement&) = delete;

    // Makes and locks the staging folder; false, with `error`, when it cannot.
    bool begin(std::string& error);
    // Where the new files are written: a game path ending with a separator.
    const std::string& getStagingFolder() const { return stagingFolder; }
    // The seam for the steps the caller takes itself (writing the new files);
    // false once the replacement is stopped.
    bool passStep(const std::string& step);
    bool isStopped() const { return stopped; }
    // Replaces the files of the folder named `files` (plain names) with the
    // staged ones. False, with `error`, when it could not: the folder then
    // holds its old files (or, when even the undo failed, a journal that the
    // next recovery finishes).
    bool replace(const std::vector<std::string>& files, std::string& error);

    // Finishes or undoes every replacement that a killed writer left in the
    // folder, and removes its staging folder.
    static void recover(const std::string& folder, const TStepCheck& stepCheck = TStepCheck());
    // The staging folders left in the folder that recovery could not finish,
    // as game paths ending with a separator.
    static std::vector<std::string> findStagingFolders(const std::string& folder);

private:
    enum class EState { Idle, Staging, Committed, Finished };

    // How many staging folders recovery's one warning names with their reason.
    static constexpr size_t kReportedFailures = 3;

    bool lockStaging();
    bool keepOldFiles(CReplacementJournal& journal, std::string& error);
    bool commitJournal(const CReplacementJournal& journal, std::string& error);
    bool undo(CReplacementJournal& journal, std::string& error);
    // The journal's renames, then the journal and the staging folder go.
    bool finish(const CReplacementJournal& journal, std::string& error);
    bool finishEntry(const CReplacementJournal& journal, size_t entry, std::string& error);
    bool removeStaging(std::string& error);
    // What kept the staging folder from being finished; empty when nothing did.
    std::string recoverStaging(const std::string& name);
    bool readJournal(CReplacementJournal& journal, bool& found, std::string& error) const;
    std::string targetPath(const std::string& name) const;

    std::string folder;
    TStepCheck stepCheck;
    std::string stagingFolder;
    int lockDescriptor = -1;
    EState state = EState::Idle;
    bool stopped = false;
};
