// Feeds arbitrary bytes to the readers of the files and sections a level's
// logic names: the first byte picks the reader, the rest is the document.
// Sections that are written back are written, read again and written once
// more, and both writings must agree.
#include <cstdlib>
#include <sstream>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/ComboManager.h"
#include "game/ImpactTable.h"
#include "game/ItemManager.h"
#include "game/MagicManager.h"
#include "game/VolumeManager.h"
#include "game/WaypointManager.h"
#include "ui/ShortcutManager.h"

namespace {

template <typename TReader>
void readText(TReader& reader, const std::string& text)
{
    std::istringstream stream(text);
    reader.parse(stream, "fuzz");
}

// Written, read back into a fresh reader and written again: the same text.
template <typename TSection>
void roundTrip(const std::string& text)
{
    TSection first;
    readText(first, text);
    std::ostringstream written;
    first.write(written);
    TSection second;
    readText(second, written.str());
    std::ostringstream again;
    second.write(again);
    if (again.str() != written.str())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 7) {
    case 0: {
        CMagicManager magic;
        readText(magic, text);
        break;
    }
    case 1: {
        CComboManager combos;
        readText(combos, text);
        break;
    }
    case 2: {
        CImpactTable impacts;
        readText(impacts, text);
        for (int row = -1; row <= impacts.getLevels(); ++row)
            impacts.getCell(row, row);
        break;
    }
    case 3: {
        CShortcutManager shortcuts;
        readText(shortcuts, text);
        break;
    }
    case 4:
        roundTrip<CVolumeManager>(text);
        break;
    case 5:
        roundTrip<CWaypointManager>(text);
        break;
    default:
        roundTrip<CItemManager>(text);
        break;
    }
    return 0;
}
