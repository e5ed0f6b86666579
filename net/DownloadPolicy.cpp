/*
 * Judges the names a server gives before a client writes them. The constructor settles the level
 * folder once and keeps either its normalised form or the reason against it, never both.
 * findRefusal then rates a single file by its kind, and selectRequested runs it over a whole
 * answer, adding the test that the file was asked for. A reason is a phrase that completes "which
 * ..." in a log line, and an empty one means allowed.
 */
#include "net/DownloadPolicy.h"

#include <algorithm>

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "net/JoinRequest.h"

namespace {

// The final slash keeps a sibling such as "data/LevelsOld/" from matching.
const char kLevelsFolderPrefix[] = "data/Levels/";

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && compareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// The names of a server's answer refused for one reason: the first, and
// how many.
struct TRefusedNames {
    std::string reason;
    std::string first;
    int count = 0;
};

} // namespace

CDownloadPolicy::CDownloadPolicy(const std::string& levelFolder)
{
    // The added slash lets the size test below tell the levels folder from a level's:
    // "data/Levels/" has just the 12 characters of the prefix and is refused, while
    // "data/Levels/A" becomes 14 characters long and passes.
    std::string folder = normalGameFileName(levelFolder);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // A level's folder lies inside "data/Levels" and is not that folder.
    if (!isSafeRelativePath(levelFolder) || !isSafeRelativePath(folder))
        levelFolderRefusal = "is no folder of the game folder";
    else if (getGameFileKind(folder) == EGameFileKind::HIDDEN)
        levelFolderRefusal = "is a staging folder or hidden";
    else if (!startsWithNoCase(folder, kLevelsFolderPrefix) || folder.size() <= sizeof(kLevelsFolderPrefix) - 1)
        levelFolderRefusal = "is no level's folder";
    else
        this->levelFolder = folder;
}

bool CDownloadPolicy::isInsideLevel(const std::string& name) const
{
    // Every name starts with an empty prefix, so without the first test a refused level folder
    // would let code in anywhere.
    return !levelFolder.empty() && startsWithNoCase(name, levelFolder);
}

std::string CDownloadPolicy::findRefusal(const std::string& name) const
{
    const std::string normal = normalGameFileName(name);
    if (!isSafeRelativePath(name) || normal.empty() || normal.back() == '/')
        return "is no file of the game folder";
    // Hidden files and settings are refused before the level folder is looked at, so lying inside
    // the level does not help them.
    switch (getGameFileKind(normal)) {
    case EGameFileKind::HIDDEN:
        return "lies in a staging folder or is hidden";
    case EGameFileKind::SETTINGS:
        return "holds the settings or the key profiles";
    case EGameFileKind::CODE:
        return isInsideLevel(normal) ? std::string() : "is code the game runs outside the level's own";
    case EGameFileKind::DATA:
        break;
    }
    return std::string();
}

VFileEntries CDownloadPolicy::selectRequested(const VFileEntries& answer, const VFileEntries& requested,
                                              const std::string& server, int& refused) const
{
    VFileEntries selected;
    std::vector<TRefusedNames> refusals;
    const std::vector<TFileEntry>& asked = requested.getEntries();
    for (const TFileEntry& entry : answer.getEntries()) {
        std::string refusal = findRefusal(entry.filename);
        if (refusal.empty() && std::find(asked.begin(), asked.end(), entry.filename) == asked.end())
            refusal = "is no file this machine's level used";
        if (refusal.empty()) {
            selected.getEntries().push_back(entry);
            continue;
        }
        // Added to and never reset, so the caller must set the count to a start value.
        ++refused;
        // Reasons are grouped by their text. The count includes the first name: three files
        // refused for one reason give a single line that ends in 3.
        const auto same = std::find_if(refusals.begin(), refusals.end(),
                                       [&refusal](const TRefusedNames& known) { return known.reason == refusal; });
        if (same != refusals.end())
            ++same->count;
        else
            refusals.push_back({refusal, entry.filename, 1});
    }
    for (const TRefusedNames& names : refusals) {
        const std::string first = printableName(names.first.c_str(), names.first.size() + 1);
        if (names.count == 1)
            logNetwork("CDownloadPolicy: %s named '%s', which %s: not written", server.c_str(), first.c_str(),
                       names.reason.c_str());
        else
            logNetwork("CDownloadPolicy: %s named '%s', which %s: not written; such names refused in all: %d",
                       server.c_str(), first.c_str(), names.reason.c_str(), names.count);
    }
    return selected;
}
