#include "ui/ShortcutManager.h"

#include "engine/support/Log.h"

namespace {

const char kContainer[] = "shortcuts";

} // namespace

bool CShortcutManager::loadFile(const std::string& path)
{
    // A file that breaks off half-way binds nothing.
    const std::map<std::string, std::string> before = shortcuts;
    sequence.clear();
    const bool read = parseFile(path);
    sequence.clear();
    if (!read)
        shortcuts = before;
    return read;
}

void CShortcutManager::clear()
{
    shortcuts.clear();
    sequence.clear();
}

void CShortcutManager::startElement(const std::string& name, const CXMLAttributes&)
{
    if (name == kContainer)
        return;
    sequence = toUpper(name);
    shortcuts[sequence].clear();
}

void CShortcutManager::characterData(const std::string& text)
{
    if (!sequence.empty())
        shortcuts[sequence] += text;
}

void CShortcutManager::endElement(const std::string& name)
{
    if (name != kContainer)
        sequence.clear();
}
