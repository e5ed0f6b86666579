/*
 * Applies a downloaded update: it reads the list, checks each download against its digest, writes
 * the new files beside their targets, renames them into place and records the new version. The
 * checked bytes travel in contents, whose index matches that of entries, so the installed data is
 * not read from disk a second time. Each step runs only if the one before succeeded, and the
 * downloads and the list are removed last, so that an update that stopped halfway can run again.
 */
#include "updater/UpdateFlow.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "updater/BoostFile.h"
#include "updater/KeyedXmlFile.h"
#include "updater/Logger.h"
#include "updater/Md5.h"
#include "updater/UpdateManager.h"

namespace fs = std::filesystem;

namespace {

const char* const ListName = "update.xml";

fs::path resolvedFolder(const fs::path& folder, std::error_code& error)
{
    const fs::path absolute = fs::absolute(folder, error);
    if (error)
        return {};
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    // A path that ends in a slash has an empty last element, which would not match the element at
    // that place in a file's path; parent_path drops it.
    return resolved.has_filename() ? resolved : resolved.parent_path();
}

// Whether name, resolved against folder with every link followed, names a file
// inside that folder.
bool namesFileInside(const std::string& folder, const std::string& name)
{
    // Normalising first turns "a/../b" into "b", so a ".." that remains at the front means the
    // name climbs out of the folder.
    const fs::path relative = fs::path(name).lexically_normal();
    if (name.empty() || relative.is_absolute() || !relative.has_filename() || relative == "." ||
        *relative.begin() == "..")
        return false;
    std::error_code error;
    const fs::path base = resolvedFolder(folder.empty() ? "." : folder, error);
    if (error)
        return false;
    const fs::path target = fs::weakly_canonical(base / relative, error);
    if (error)
        return false;
    // The comparison goes by path element, not by character, so "/g/update2/x" does not count as
    // inside "/g/update". The target must also have an element left over, which rules out the
    // folder itself.
    const auto differ = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    return differ.first == base.end() && differ.second != target.end();
}

// Whether fileName is one WriteBeside made for target: target's name, a dot
// and the six letters or digits mkstemp fills in.
bool isStagedCopy(const std::string& fileName, const std::string& target)
{
    // For target "data.bin" suffix is 9, so only names of 15 characters such as "data.bin.a1B2c3"
    // can match.
    const size_t suffix = target.size() + 1;
    return fileName.size() == suffix + 6 && fileName.compare(0, target.size(), target) == 0 &&
           fileName[target.size()] == '.' &&
           std::all_of(fileName.begin() + suffix, fileName.end(), [](unsigned char c) { return std::isalnum(c); });
}

void removeStagedCopiesOf(const std::string& target)
{
    const fs::path path(target);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code error;
    // Matches are collected first and removed after the walk, so the folder does not change under
    // the iterator.
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error) &&
            isStagedCopy(it->path().filename().string(), path.filename().string()))
            found.push_back(it->path());
    for (const fs::path& copy : found) {
        LogLine("UpdateFlow : Removing " + copy.string() + " left by an earlier run");
        BoostFile::RemoveFile(copy.string());
    }
}

void removeStaged(const std::vector<std::string>& staged)
{
    for (const std::string& path : staged)
        if (!path.empty())
            BoostFile::RemoveFile(path);
}

} // namespace

UpdateFlow::UpdateFlow(const std::string& commandLine, StopRequest stopRequested)
    : commandLine(commandLine), stopRequested(std::move(stopRequested))
{
}

bool UpdateFlow::Run()
{
    SetLogger(std::make_unique<Logger>("Log/", "ZarnUpdaterLog.txt"));
    const bool updated = Update();
    // Destroys the logger, which writes the end banner after the last message of the run.
    SetLogger(nullptr);
    return updated;
}

bool UpdateFlow::Update()
{
    LogLine(commandLine);
    ChooseFolders();
    const std::string listPath = updateFolder + ListName;
    LogLine(listPath);
    if (!BoostFile::Exists(listPath)) {
        LogLine("File does not exist");
        return false;
    }
    LogLine("Update file exists");
    UpdateManager list(updateFolder, ListName);
    if (!list.ParseFile())
        return false;
    LogLine("Parse ok");
    const std::vector<UpdateEntry> entries = list.GetEntries();
    // Has to come before the steps below, which delete and write files under the names in the
    // list.
    if (!StayInside(entries))
        return false;
    RemoveEarlierStages(entries);
    std::vector<std::string> contents;
    // The order matters: nothing is replaced before every download has passed its check, and the
    // version is recorded only once all files are in place.
    if (!CheckDownloads(entries, contents) || !Install(entries, contents) ||
        !RecordVersion(list.GetVersion()))
        return false;
    RemoveDownloads(entries);
    return true;
}

void UpdateFlow::ChooseFolders()
{
    // A command line that starts with a quote counts as none. Any other text is used as a prefix
    // just as it stands, so it needs its own final slash: "game/" leads to "game/update/", but
    // "game" to "gameupdate/".
    if (!commandLine.empty() && commandLine[0] == '"') {
        LogLine("Start with no command line");
        baseFolder = "Zarn/";
    } else {
        LogLine("Start with command line");
        baseFolder = commandLine;
    }
    updateFolder = baseFolder + "update/";
}

bool UpdateFlow::StayInside(const std::vector<UpdateEntry>& entries) const
{
    for (const UpdateEntry& entry : entries) {
        // Each name is used twice, as a target under the working folder and as a download under
        // updateFolder. Links can make the two resolve differently, so both are checked.
        if (!namesFileInside(".", entry.fileName) || !namesFileInside(updateFolder, entry.fileName)) {
            LogLine("UpdateFlow : Update file " + entry.fileName + " is outside the game folder; update refused");
            return false;
        }
    }
    return true;
}

void UpdateFlow::RemoveEarlierStages(const std::vector<UpdateEntry>& entries) const
{
    for (const UpdateEntry& entry : entries)
        removeStagedCopiesOf(entry.fileName);
    // RecordVersion rewrites this file through WriteBeside too, so it can leave the same kind of
    // copy.
    removeStagedCopiesOf(baseFolder + "config.xml");
}

bool UpdateFlow::Stopping() const
{
    if (!stopRequested())
        return false;
    LogLine("UpdateFlow : Stopped; update kept to run again");
    return true;
}

// Stops at the first file that is missing or damaged; a damaged one is removed
// so that the launcher downloads it again. The checked bytes are the ones put
// in place.
bool UpdateFlow::CheckDownloads(const std::vector<UpdateEntry>& entries, std::vector<std::string>& contents) const
{
    for (const UpdateEntry& entry : entries) {
        const std::string path = updateFolder + entry.fileName;
        // Open creates a missing file, so without this test a missing download would turn into an
        // empty one.
        if (!BoostFile::Exists(path)) {
            LogLine("Update file " + path + " don't exist");
            return false;
        }
        LogLine("Update file " + path + " exists");
        BoostFile download(path, 1);
        download.Open(1);
        // ReadAllLines leaves the line ends alone, so the digest covers the bytes as they are on
        // disk and binary files are installed unchanged.
        const std::string content = download.ReadAllLines();
        download.Close();
        if (ComputeMd5(KeyedXmlFile::Salt + content) != entry.fileMd5) {
            LogLine("Download Manager : Dl of update file : " + path + " wrong md5");
            BoostFile::RemoveFile(path);
            return false;
        }
        contents.push_back(content);
    }
    return true;
}

// Every file is first written whole beside its target; only when all of them
// are written do they replace their targets, each by one rename.
bool UpdateFlow::Install(const std::vector<UpdateEntry>& entries, const std::vector<std::string>& contents) const
{
    std::vector<std::string> staged;
    if (!StageCopies(entries, contents, staged))
        return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::error_code error;
        if (Stopping()) {
            // Files before i are already replaced and stay so; only the copies from i on are
            // removed. With three files and a stop at i = 1, the first is new and the other two
            // are still the old ones.
            removeStaged(std::vector<std::string>(staged.begin() + i, staged.end()));
            return false;
        }
        fs::rename(staged[i], entries[i].fileName, error);
        if (error) {
            LogLine("UpdateFlow : Replace of " + entries[i].fileName + " failed : Error : " + std::to_string(error.value()));
            removeStaged(std::vector<std::string>(staged.begin() + i, staged.end()));
            return false;
        }
    }
    return true;
}

bool UpdateFlow::StageCopies(const std::vector<UpdateEntry>& entries, const std::vector<std::string>& contents,
                             std::vector<std::string>& staged) const
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (Stopping()) {
            removeStaged(staged);
            return false;
        }
        const std::string path = updateFolder + entries[i].fileName;
        LogLine("Try to copy file : " + path);
        std::error_code error;
        // A rename onto a folder would fail only during Install, when earlier files may already be
        // replaced; testing here stops the update while every target is still untouched.
        if (fs::is_directory(entries[i].fileName, error))
            error = std::make_error_code(std::errc::is_a_directory);
        else
            staged.push_back(BoostFile::WriteBeside(entries[i].fileName, contents[i], path, error));
        if (error) {
            LogLine("Copy failed : Error : " + std::to_string(error.value()));
            LogLine("UpdateFlow : Nothing replaced; update kept to run again");
            removeStaged(staged);
            return false;
        }
        LogLine("Copy ok");
    }
    return true;
}

bool UpdateFlow::RecordVersion(const std::string& version) const
{
    const std::string config = baseFolder + "config.xml";
    LogLine("Update config : " + config + " " + version);
    KeyedXmlFile file;
    // SetValue also fails when the config is missing, unreadable or lacks the element. HasElement
    // tells these cases apart: with no value to replace the update counts as done, while a value
    // that is there but could not be rewritten makes the run fail.
    if (file.SetValue(config, "currentversion", version) || !file.HasElement(config, "currentversion"))
        return true;
    LogLine("UpdateFlow : Version " + version + " not recorded in " + config + "; update kept to run again");
    return false;
}

void UpdateFlow::RemoveDownloads(const std::vector<UpdateEntry>& entries) const
{
    // The results are ignored because files and version are already in place; a download that
    // cannot be removed does not make the update a failure.
    for (const UpdateEntry& entry : entries)
        BoostFile::RemoveFile(updateFolder + entry.fileName);
    BoostFile::RemoveFile(updateFolder + ListName);
}
