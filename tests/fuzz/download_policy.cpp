// A server's answer to the used-files list, on arbitrary bytes, through the
// client's download policy: every file it lets through was asked for, lies
// inside the game's data, and is neither hidden, nor settings, nor code the
// game runs outside the joined level.

#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"
#include "net/DownloadPolicy.h"

#include <climits>
#include <cstdlib>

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
