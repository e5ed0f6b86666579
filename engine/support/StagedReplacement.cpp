#include "engine/support/StagedReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/ReplacementJournal.h"

namespace fs = std::filesystem;

namespace {

const char kWho[] = "CStagedReplacement";
// No file of the folder can have this name (a journal names none with a
// leading dot), so it never meets a staged file.
const char kJournalName[] = ".journal";
// What an earlier editor's save, which kept no journal, left of the old files.
const char kOldStyleSuffix[] = ".old";
// A kept copy is taken by reading the old file whole; level files stay far
// below this.
constexpr size_t kMaxCopyBytes = size_t(256) << 20;

bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// The names of the staging folders in the folder (never links).
std::vector<std::string> stagingNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code failure;
    for (fs::directory_iterator entry(resolvePath(folder), failure), end; !failure && entry != end;
         entry.increment(failure)) {
        const std::string name = entry->path().filename().string();
        if (name.rfind(CStagedReplacement::kStagingPrefix, 0) == 0 && entry->symlink_status(failure).type() ==
                                                                          fs::file_type::directory)
            names.push_back(name);
    }
    // In one order every time: a recovery's report names the same ones first.
    std::sort(names.begin(), names.end());
    return names;
}

bool holdsOldStyleCopies(const std::string& staging)
{
    std::error_code failure;
    for (fs::directory_iterator entry(staging, failure), end; !failure && entry != end; entry.increment(failure)) {
        const std::string name = entry->path().filename().string();
        if (name.size() > sizeof(kOldStyleSuffix) - 1 &&
            name.compare(name.size() - (sizeof(kOldStyleSuffix) - 1), std::string::npos, kOldStyleSuffix) == 0)
            return true;
    }
    return false;
}

// A copy of the file under a second name: a hard link where the disk has
// them, otherwise its bytes written whole.
bool keepCopy(const std::string& path, const std::string& copy, std::string& error)
{
    if (::link(path.c_str(), copy.c_str()) == 0)
        return true;
    std::string bytes;
    if (!readRegularFile(path, bytes, kMaxCopyBytes, &error)) {
        error = path + ": " + error;
        return false;
    }
    const std::string temporary = writeTemporaryFile(copy, bytes, error);
    if (temporary.empty())
        return false;
    if (std::rename(temporary.c_str(), copy.c_str()) == 0)
        return true;
    error = systemError("can't keep " + path);
    ::unlink(temporary.c_str());
    return false;
}

// Whether the staging folder holds `name` as anything but a plain file: a
// link put there could make recovery read or move what lies outside.
bool holdsOtherThanFile(int staging, const std::string& name)
{
    struct stat status {};
    return ::fstatat(staging, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode);
}

// The staging folder's journal, opened without following a link.
bool readJournalText(int staging, std::string& text, std::string& error)
{
    const int descriptor = ::openat(staging, kJournalName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = systemError("can't open the journal");
        return false;
    }
    struct stat status {};
    bool whole = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                 size_t(status.st_size) <= CReplacementJournal::kMaxTextBytes;
    std::string bytes(whole ? size_t(status.st_size) : 0, '\0');
    for (size_t done = 0; whole && done < bytes.size();) {
        const ssize_t count = ::read(descriptor, &bytes[done], bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        whole = count > 0;
        done += whole ? size_t(count) : 0;
    }
    ::close(descriptor);
    if (!whole) {
        error = "the journal is no plain file that can be read whole";
        return false;
    }
    text.swap(bytes);
    return true;
}

} // namespace

CStagedReplacement::CStagedReplacement(std::string folder, TStepCheck stepCheck)
    : folder(std::move(folder)), stepCheck(std::move(stepCheck))
{
}

CStagedReplacement::~CStagedReplacement()
{
    if (state == EState::Staging && !stopped) {
        std::error_code ignored;
        fs::remove_all(resolvePath(stagingFolder), ignored);
    }
    if (lockDescriptor >= 0)
        ::close(lockDescriptor);
}

bool CStagedReplacement::passStep(const std::string& step)
{
    if (!stopped && stepCheck && !stepCheck(step))
        stopped = true;
    return !stopped;
}

bool CStagedReplacement::begin(std::string& error)
{
    std::string pattern = resolvePath(folder) + kStagingPrefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = systemError("can't make a folder in " + folder);
        return false;
    }
    stagingFolder = folder + getFileName(pattern) + "/";
    state = EState::Staging;
    if (!lockStaging()) {
        error = systemError("can't lock " + stagingFolder);
        return false;
    }
    return passStep("make staging folder");
}

bool CStagedReplacement::lockStaging()
{
    lockDescriptor = ::open(resolvePath(stagingFolder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return lockDescriptor >= 0 && ::flock(lockDescriptor, LOCK_EX | LOCK_NB) == 0;
}

std::string CStagedReplacement::targetPath(const std::string& name) const
{
    return CReplacementJournal::isFileName(name) ? resolveGameFile(folder + name, kWho) : std::string();
}

bool CStagedReplacement::replace(const std::vector<std::string>& files, std::string& error)
{
    CReplacementJournal journal;
    for (const std::string& name : files) {
        const std::string target = targetPath(name);
        struct stat status {};
        const bool found = !target.empty() && ::lstat(target.c_str(), &status) == 0;
        // Never a folder or a link, whatever it leads to.
        if (target.empty() || (found && !S_ISREG(status.st_mode))) {
            error = folder + name + " is not a file";
            return false;
        }
        journal.entries.push_back({name, found});
    }
    if (keepOldFiles(journal, error) && commitJournal(journal, error) && finish(journal, error)) {
        // The files are replaced; what is left to remove, a recovery removes.
        std::string ignored;
        removeStaging(ignored);
        return true;
    }
    std::string undoError;
    if (!stopped && state == EState::Committed && !undo(journal, undoError))
        error += "; some files are saved and the old ones can't all be put back (" + undoError +
                 "): opening the level again finishes the save or puts them back";
    else if (!stopped)
        error += "; every file is left as it was";
    return false;
}

bool CStagedReplacement::keepOldFiles(CReplacementJournal& journal, std::string& error)
{
    const std::string staging = resolvePath(stagingFolder);
    for (const CReplacementJournal::TEntry& entry : journal.entries) {
        if (!entry.kept)
            continue;
        if (!keepCopy(targetPath(entry.name), staging + entry.name + CReplacementJournal::kKeptSuffix, error) ||
            !passStep("keep " + entry.name))
            return false;
    }
    return true;
}

bool CStagedReplacement::commitJournal(const CReplacementJournal& journal, std::string& error)
{
    const std::string staging = resolvePath(stagingFolder);
    const std::string path = staging + kJournalName;
    const std::string temporary = writeTemporaryFile(path, journal.toText(), error);
    if (temporary.empty() || !passStep("write journal"))
        return false;
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("can't write " + stagingFolder + kJournalName);
        ::unlink(temporary.c_str());
        return false;
    }
    state = EState::Committed;
    if (!passStep("commit journal"))
        return false;
    syncFolder(staging);
    return passStep("sync staging folder");
}

bool CStagedReplacement::undo(CReplacementJournal& journal, std::string& error)
{
    // The journal turns first: a kill from here on ends with the old files.
    journal.undoing = true;
    const std::string staging = resolvePath(stagingFolder);
    if (!replaceFileContents(staging + kJournalName, journal.toText(), error))
        return false;
    syncFolder(staging);
    return passStep("turn journal to undo") && finish(journal, error) && removeStaging(error);
}

bool CStagedReplacement::finish(const CReplacementJournal& journal, std::string& error)
{
    for (size_t entry = 0; entry < journal.entries.size(); ++entry)
        if (!finishEntry(journal, entry, error))
            return false;
    syncFolder(resolvePath(folder));
    return passStep("sync folder");
}

// Each case finds its work done when a killed run did it: a staged file is
// gone once renamed, a kept one once put back.
bool CStagedReplacement::finishEntry(const CReplacementJournal& journal, size_t entry, std::string& error)
{
    const CReplacementJournal::TEntry& item = journal.entries[entry];
    const std::string target = targetPath(item.name);
    if (target.empty()) {
        error = folder + item.name + " is outside the game folder";
        return false;
    }
    const std::string staged = resolvePath(stagingFolder) + item.name;
    const std::string kept = staged + CReplacementJournal::kKeptSuffix;
    bool done = true;
    if (!journal.undoing && exists(staged))
        done = std::rename(staged.c_str(), target.c_str()) == 0;
    // A file whose new one is still staged was never replaced: the old one is in place.
    else if (journal.undoing && item.kept && exists(kept) && !exists(staged))
        done = std::rename(kept.c_str(), target.c_str()) == 0;
    else if (journal.undoing && !item.kept && !exists(staged))
        done = ::unlink(target.c_str()) == 0 || errno == ENOENT;
    if (!done) {
        error = systemError("can't replace " + folder + item.name);
        return false;
    }
    return passStep((journal.undoing ? "undo " : "replace ") + item.name);
}

bool CStagedReplacement::removeStaging(std::string& error)
{
    const std::string staging = resolvePath(stagingFolder);
    // Without its journal the folder is one that never counted: a recovery
    // after a kill here removes the rest.
    if (::unlink((staging + kJournalName).c_str()) != 0 && errno != ENOENT) {
        error = systemError("can't remove " + stagingFolder + kJournalName);
        return false;
    }
    if (!passStep("remove journal"))
        return false;
    std::error_code failure;
    fs::remove_all(staging, failure);
    state = EState::Finished;
    if (failure)
        error = "can't remove " + stagingFolder + ": " + failure.message();
    return !failure;
}

bool CStagedReplacement::readJournal(CReplacementJournal& journal, bool& found, std::string& error) const
{
    // Everything is read through the locked staging folder, itself opened
    // without following a link, and nothing in it is followed either.
    struct stat status {};
    found = ::fstatat(lockDescriptor, kJournalName, &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found)
        return true;
    std::string text;
    if (!readJournalText(lockDescriptor, text, error) || !journal.parse(text, error))
        return false;
    for (const CReplacementJournal::TEntry& entry : journal.entries) {
        if (targetPath(entry.name).empty()) {
            error = "it names " + entry.name + ", outside the game folder";
            return false;
        }
        for (const std::string& staged : {entry.name, entry.name + CReplacementJournal::kKeptSuffix}) {
            if (holdsOtherThanFile(lockDescriptor, staged)) {
                error = "its " + staged + " is no plain file";
                return false;
            }
        }
    }
    return true;
}

void CStagedReplacement::recover(const std::string& folder, const TStepCheck& stepCheck)
{
    if (resolveGameFile(folder, kWho).empty())
        return;
    // A level may carry many staging folders that recovery refuses, and
    // each open meets them again: one warning tells them all, with their
    // count and the first few reasons.
    std::vector<std::string> failures;
    for (const std::string& name : stagingNames(folder)) {
        CStagedReplacement replacement(folder, stepCheck);
        std::string failure = replacement.recoverStaging(name);
        if (replacement.isStopped())
            return;
        if (!failure.empty())
            failures.push_back(std::move(failure));
    }
    if (failures.empty())
        return;
    std::string reasons;
    for (size_t i = 0; i < failures.size() && i < kReportedFailures; ++i)
        reasons += (i > 0 ? "; " : "") + failures[i];
    if (failures.size() > kReportedFailures)
        reasons += "; and " + std::to_string(failures.size() - kReportedFailures) + " more";
    logWarning("%s: %u unfinished saves in %s could not be finished: %s", kWho, unsigned(failures.size()),
               folder.c_str(), reasons.c_str());
}

std::string CStagedReplacement::recoverStaging(const std::string& name)
{
    stagingFolder = folder + name + "/";
    // A writer at work holds the lock; it finishes or removes the folder itself.
    if (resolveGameFile(stagingFolder, kWho).empty() || !lockStaging())
        return std::string();
    CReplacementJournal journal;
    bool found = false;
    std::string error;
    if (!readJournal(journal, found, error))
        return "refusing the journal of " + stagingFolder + ": " + error + "; the level is left as it stands";
    if (!found && holdsOldStyleCopies(resolvePath(stagingFolder)))
        return stagingFolder + " holds old files of an unfinished save that kept no journal; the level is left as "
                               "it stands";
    state = found ? EState::Committed : EState::Staging;
    if (!found || finish(journal, error)) {
        if (!removeStaging(error) && !stopped)
            return "cannot remove " + stagingFolder + ": " + error;
        return std::string();
    }
    // As for the writer: what cannot be finished is undone.
    std::string undoError;
    const bool undone = !stopped && !journal.undoing && undo(journal, undoError);
    if (stopped)
        return std::string();
    return "cannot finish the save left in " + stagingFolder + ": " + error + "; " +
           (undone ? "the old files are put back" : "it is left as it stands");
}

std::vector<std::string> CStagedReplacement::findStagingFolders(const std::string& folder)
{
    std::vector<std::string> folders;
    for (const std::string& name : stagingNames(folder))
        folders.push_back(folder + name + "/");
    return folders;
}
