// Feeds arbitrary bytes to the reader of a level save's journal, then checks
// that what it accepted is written back as the same text and names only
// plain files of the level.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/support/ReplacementJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CReplacementJournal journal;
    std::string error;
    if (!journal.parse(text, error))
        return 0;
    for (const CReplacementJournal::TEntry& entry : journal.entries)
        if (!CReplacementJournal::isFileName(entry.name))
            std::abort();
    if (journal.toText() != text)
        std::abort();
    return 0;
}
