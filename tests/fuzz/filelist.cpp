// The game-file-list text parser on arbitrary bytes: every entry it keeps has
// a name that stays inside the game folder, and the list's own text reads back
// to the same entries.

#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"

#include <climits>
#include <cstdlib>

namespace {

bool sameEntries(const VFileEntries& a, const VFileEntries& b)
{
    const auto& x = a.getEntries();
    const auto& y = b.getEntries();
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].filename != y[i].filename || x[i].size != y[i].size || x[i].crc != y[i].crc ||
            x[i].date != y[i].date || x[i].isDirectory != y[i].isDirectory)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    VFileEntries list;
    list.readFromText(data, static_cast<int>(size));
    for (const TFileEntry& entry : list.getEntries()) {
        if (!isSafeRelativePath(entry.filename) || entry.size < -1)
            std::abort();
    }
    list.buildText();
    VFileEntries again;
    again.readFromText(list.getTextData(), list.getTextSize());
    if (!sameEntries(list, again))
        std::abort();
    return 0;
}
