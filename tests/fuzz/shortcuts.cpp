// Feeds arbitrary bytes to the shortcut reader as a level's include_shortcuts
// file would reach it, then types the first bytes as keys into the table read.
#include <string>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "ui/ShortcutManager.h"

namespace {

constexpr size_t kTypedKeys = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CShortcutManager shortcuts;
    shortcuts.loadFile(writeFuzzFile(".xml", data, size));
    // A byte is a scan code; its top bit stands for the extended flag.
    for (size_t i = 0; i < size && i < kTypedKeys; ++i)
        shortcuts.onKeyDown(long(data[i] & 0x7F) << 16 | long(data[i] >> 7) << 24);
    return 0;
}
