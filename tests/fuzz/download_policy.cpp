// A server's answer to the used-files list, on arbitrary bytes, through the
// client's download policy: every file it lets through was asked for, lies
// inside the game's data, and is neither hidden, nor settings, nor code the
// game runs outside the joined level. The input's first line, taken as the
// level folder a server names, is taken only when it is a level's folder.

#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"
#include "net/DownloadPolicy.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

VFileEntries askedFiles()
{
    VFileEntries asked;
    for (const char* name : {"data/Levels/demo/level.xml", "data/Levels/demo/level.lua", "data/Levels/demo/units.xml",
                             "data/Levels/demo/terrain/height.tga", "data/init.lua", "data/config.xml",
                             "data/rules/skirmish.lua", "data/textures/grass.tga", "data/Levels/demo/.saving.1/.journal"}) {
        TFileEntry entry;
        entry.filename = name;
        asked.getEntries().push_back(entry);
    }
    return asked;
}

// A level folder the policy takes lies inside "data/Levels", is not that
// folder, and none of its parts leads back, is hidden or is a staging
// folder.
void checkLevelFolder(const std::string& folder)
{
    if (!CDownloadPolicy(folder).findLevelFolderRefusal().empty())
        return;
    std::string name = folder;
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::filesystem::path normal = std::filesystem::path(name).lexically_normal();
    std::vector<std::string> parts;
    for (const std::filesystem::path& part : normal)
        parts.push_back(part.string());
    if (!isSafeRelativePath(folder) || parts.size() < 3 || compareNoCase(parts[0], "data") != 0 ||
        compareNoCase(parts[1], "Levels") != 0 || parts[2].empty())
        std::abort();
    for (const std::string& part : parts) {
        const size_t suffix = part.size() >= 7 ? part.size() - 7 : 0;
        if (part == ".." || (!part.empty() && part[0] == '.') || compareNoCase(part.substr(suffix), ".saving") == 0)
            std::abort();
    }
}

bool wasAsked(const VFileEntries& asked, const std::string& name)
{
    for (const TFileEntry& entry : asked.getEntries())
        if (compareNoCase(entry.filename, name) == 0) // data names ignore letter case
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    static const VFileEntries asked = askedFiles();
    static const CDownloadPolicy policy("data/Levels/demo/");
    const uint8_t* lineEnd = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    checkLevelFolder(std::string(reinterpret_cast<const char*>(data), lineEnd ? size_t(lineEnd - data) : size));
    VFileEntries answer;
    answer.readFromText(data, static_cast<int>(size));
    int refused = 0;
    const VFileEntries selected = policy.selectRequested(answer, asked, "the fuzzed server", refused);
    for (const TFileEntry& entry : selected.getEntries()) {
        if (!wasAsked(asked, entry.filename) || !policy.findRefusal(entry.filename).empty() ||
            !isSafeRelativePath(entry.filename))
            std::abort();
        const std::string& name = entry.filename;
        if (compareNoCase(name, "data/init.lua") == 0 || compareNoCase(name, "data/config.xml") == 0 ||
            compareNoCase(name, "data/rules/skirmish.lua") == 0 || name.find("/.") != std::string::npos)
            std::abort();
    }
    if (refused + static_cast<int>(selected.getEntries().size()) != static_cast<int>(answer.getEntries().size()))
        std::abort();
    return 0;
}
