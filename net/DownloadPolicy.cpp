#include "net/DownloadPolicy.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "engine/Engine/Engine.h"
#include "engine/app/GameConfig.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "net/JoinRequest.h"
#include "net/LevelDescription.h"

namespace {

const char kLevelsFolderPrefix[] = "data/Levels/";
// What the game runs: scripts, files that carry scripts, shader programs.
const char* const kCodeExtensions[] = {".lua", ".xml", ".glsl", ".hlsl", ".vsh", ".psh", ".fx"};

// The name as one spelling: '/' separators, no "." components, no doubled
// separators. Letter case is compared apart.
std::string normalName(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return std::filesystem::path(name).lexically_normal().generic_string();
}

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

bool endsWithNoCase(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && compareNoCase(text.substr(text.size() - ending.size()), ending) == 0;
}

// A component that starts with a dot, or a folder that a Save As puts
// together ("data/Levels/name.saving/").
bool isStagingOrHidden(const std::string& name)
{
    for (size_t begin = 0; begin < name.size();) {
        if (name[begin] == '.')
            return true;
        const size_t separator = name.find('/', begin);
        if (separator == std::string::npos)
            break;
        if (endsWithNoCase(name.substr(begin, separator - begin), CLevelDescription::kNewFolderSuffix))
            return true;
        begin = separator + 1;
    }
    return false;
}

bool isCode(const std::string& name)
{
    const std::string extension = getFileExtension(name);
    return std::any_of(std::begin(kCodeExtensions), std::end(kCodeExtensions),
                       [&extension](const char* code) { return compareNoCase(extension, code) == 0; });
}

} // namespace

CDownloadPolicy::CDownloadPolicy(const std::string& levelFolder)
{
    std::string folder = normalName(levelFolder);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // A level's folder lies inside "data/Levels" and is not that folder.
    if (!isSafeRelativePath(levelFolder) || !isSafeRelativePath(folder))
        levelFolderRefusal = "is no folder of the game folder";
    else if (isStagingOrHidden(folder))
        levelFolderRefusal = "is a staging folder or hidden";
    else if (!startsWithNoCase(folder, kLevelsFolderPrefix) || folder.size() <= sizeof(kLevelsFolderPrefix) - 1)
        levelFolderRefusal = "is no level's folder";
    else
        this->levelFolder = folder;
}

bool CDownloadPolicy::isInsideLevel(const std::string& name) const
{
    return !levelFolder.empty() && startsWithNoCase(name, levelFolder);
}

bool CDownloadPolicy::isSettingsFile(const std::string& name) const
{
    std::vector<std::string> settings = {GameConfig::kFileName};
    const CEngine* engine = CEngine::instance();
    if (const GameConfig* config = engine ? engine->getConfig() : nullptr) {
        settings.push_back(config->input_file);
        settings.push_back(config->quality_level_filename);
    }
    return std::any_of(settings.begin(), settings.end(), [&name](const std::string& file) {
        return !file.empty() && compareNoCase(normalName(file), name) == 0;
    });
}

std::string CDownloadPolicy::findRefusal(const std::string& name) const
{
    const std::string normal = normalName(name);
    if (!isSafeRelativePath(name) || normal.empty() || normal.back() == '/')
        return "is no file of the game folder";
    if (isStagingOrHidden(normal))
        return "lies in a staging folder or is hidden";
    if (isSettingsFile(normal))
        return "holds the settings or the key profiles";
    if (!isInsideLevel(normal) && isCode(normal))
        return "is code the game runs outside the level's own";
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
        ++refused;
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
