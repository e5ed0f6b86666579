#include "ui/ShortcutManager.h"

#include <algorithm>
#include <istream>
#include <vector>

#include "engine/support/Log.h"
#include "engine/support/Timer.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "platform/Keyboard.h"
#include "platform/WinTypes.h"

namespace {

const char kContainer[] = "shortcuts";
const char kCtrl[] = "CTRL_";
const char kShift[] = "SHIFT_";
const char kAlt[] = "ALT_";
// Keys of one sequence follow each other within this many seconds.
constexpr double kSequencePause = 1.0;
// Key names are read into a 64-byte buffer by the window system.
constexpr size_t kKeyNameLimit = 63;
// A key name depends on bits 16-25 of the key parameter (scan code, extended
// flag, left/right flag); these are all their values.
constexpr unsigned kKeyParameterVariants = 0x400;
// The longest key a sequence can hold: every prefix and the longest name.
constexpr size_t kLongestKey = sizeof(kCtrl) + sizeof(kShift) + sizeof(kAlt) - 3 + kKeyNameLimit;

bool isDown(int virtualKey)
{
    return platform::getAsyncKeyState(virtualKey) != 0;
}

std::string keyNameOf(long keyParameter)
{
    return toUpper(platform::getKeyNameText(keyParameter).substr(0, kKeyNameLimit));
}

} // namespace

bool CShortcutManager::loadFile(const std::string& path)
{
    return readDocument([&] { return parseFile(path); });
}

bool CShortcutManager::load(std::istream& stream, const std::string& name)
{
    return readDocument([&] { return parse(stream, name.c_str()); });
}

template <typename TParse>
bool CShortcutManager::readDocument(TParse parseDocument)
{
    // A file that breaks off half-way binds nothing; the keys typed so far
    // are forgotten, since the reader uses the same sequence.
    const std::map<std::string, std::string> before = shortcuts;
    sequence.clear();
    documentSequences.clear();
    skippedDepth = 0;
    const bool read = parseDocument();
    sequence.clear();
    documentSequences.clear();
    skippedDepth = 0;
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
    if (skippedDepth > 0) {
        ++skippedDepth;
        return;
    }
    if (name == kContainer)
        return;
    const std::string keys = toUpper(utf8ToSingleByte(name.data(), unsigned(name.size())));
    const char* fault = nullptr;
    if (!sequence.empty())
        fault = "stands inside another binding";
    else if (!isKnownSequence(keys))
        fault = "names a key the keyboard does not have";
    else if (!documentSequences.insert(keys).second)
        fault = "is bound a second time";
    if (fault) {
        logWarning("CShortcutManager: %s: the binding '%s' %s; skipped", describePosition().c_str(), keys.c_str(),
                   fault);
        skippedDepth = 1;
        return;
    }
    sequence = keys;
    shortcuts[sequence].clear();
}

void CShortcutManager::characterData(const std::string& text)
{
    if (skippedDepth == 0 && !sequence.empty())
        shortcuts[sequence] += text;
}

void CShortcutManager::endElement(const std::string& name)
{
    if (skippedDepth > 0)
        --skippedDepth;
    else if (name != kContainer)
        sequence.clear();
}

bool CShortcutManager::isKnownSequence(const std::string& keys)
{
    if (keyNames.empty())
        for (unsigned variant = 0; variant < kKeyParameterVariants; ++variant)
            keyNames.insert(keyNameOf(long(variant) << 16));
    // Keys are joined by "-", and a key's name may hold "-" itself ("-" and
    // "- (TECLADO)"): fits[i] tells whether the keys from i on form a sequence.
    const size_t size = keys.size();
    std::vector<bool> fits(size + 1, false);
    for (size_t start = size; start-- > 0;) {
        const size_t last = std::min(size, start + kLongestKey);
        for (size_t end = start + 1; end <= last && !fits[start]; ++end) {
            const bool joins = end == size || (keys[end] == '-' && fits[end + 1]);
            fits[start] = joins && isKnownKey(keys.substr(start, end - start));
        }
    }
    return size > 0 && fits[0];
}

bool CShortcutManager::isKnownKey(const std::string& key) const
{
    // The prefixes stand in their order, each at most once.
    for (unsigned held = 0; held < 8; ++held) {
        std::string prefix;
        if (held & 1)
            prefix += kCtrl;
        if (held & 2)
            prefix += kShift;
        if (held & 4)
            prefix += kAlt;
        if (key.compare(0, prefix.size(), prefix) == 0 && key.size() > prefix.size() &&
            keyNames.count(key.substr(prefix.size())) != 0)
            return true;
    }
    return false;
}

void CShortcutManager::onKeyDown(long keyParameter)
{
    const double now = getTimeSeconds();
    if (now - lastKeyTime > kSequencePause)
        sequence.clear();
    lastKeyTime = now;
    if (!sequence.empty())
        sequence += '-';
    if (isDown(VK_CONTROL))
        sequence += kCtrl;
    if (isDown(VK_SHIFT))
        sequence += kShift;
    if (isDown(VK_MENU))
        sequence += kAlt;
    sequence += keyNameOf(keyParameter);
    std::string code;
    if (!completesBinding(code))
        return;
    CGame* game = CGame::instance();
    if (game && game->getScripter())
        game->getScripter()->execute(code, std::string());
}

bool CShortcutManager::completesBinding(std::string& code)
{
    const auto bound = shortcuts.find(sequence);
    if (bound != shortcuts.end()) {
        code = bound->second;
        sequence.clear();
        return true;
    }
    // The sequence grows by whole keys: it waits only for a binding that goes
    // on after it with "-" (F1 cannot grow into F10). Bindings are ordered
    // byte-wise, so the first one not less than that beginning is the one.
    const std::string grown = sequence + '-';
    const auto next = shortcuts.lower_bound(grown);
    if (next == shortcuts.end() || next->first.compare(0, grown.size(), grown) != 0)
        sequence.clear();
    return false;
}
