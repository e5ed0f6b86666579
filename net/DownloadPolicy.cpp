#include "net/DownloadPolicy.h"

#include <algorithm>

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "net/JoinRequest.h"

namespace {

const char kLevelsFolderPrefix[] = "data/Levels/";

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && compareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

} // namespace

CDownloadPolicy::CDownloadPolicy(const std::string& levelFolder)
{
    std::string folder = normalGameFileName(levelFolder);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // A level's folder lies inside "data/Levels" and is not that folder.
    if (isSafeRelativePath(folder) && getGameFileKind(folder) != EGameFileKind::HIDDEN &&
        startsWithNoCase(folder, kLevelsFolderPrefix) &&
        folder.size() > sizeof(kLevelsFolderPrefix) - 1)
        this->levelFolder = folder;
}

bool CDownloadPolicy::isInsideLevel(const std::string& name) const
{
    return !levelFolder.empty() && startsWithNoCase(name, levelFolder);
}

std::string CDownloadPolicy::findRefusal(const std::string& name) const
{
    const std::string normal = normalGameFileName(name);
    if (!isSafeRelativePath(name) || normal.empty() || normal.back() == '/')
        return "is no file of the game folder";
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
    const std::vector<TFileEntry>& asked = requested.getEntries();
    for (const TFileEntry& entry : answer.getEntries()) {
        std::string refusal = findRefusal(entry.filename);
        if (refusal.empty() && std::find(asked.begin(), asked.end(), entry.filename) == asked.end())
            refusal = "is no file this machine's level used";
        if (refusal.empty()) {
            selected.getEntries().push_back(entry);
            continue;
        }
        ++refused;
        logNetwork("CDownloadPolicy: %s named '%s', which %s: not written", server.c_str(),
                   printableName(entry.filename.c_str(), entry.filename.size() + 1).c_str(), refusal.c_str());
    }
    return selected;
}
