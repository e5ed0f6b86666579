/*
 * Keeps the line being typed at the console, recalls earlier lines and completes words. Apart from
 * the console key, keyDown and charInput ignore input while the console is closed. They share
 * completionCount, the number of Tabs since the line last changed in another way, so typing,
 * erasing, recalling or entering sets it back to 0. An entered line is only stored here: charInput
 * returns true and the caller fetches the line with getLastCommand.
 */
#include "engine/support/Console.h"

#include "engine/support/Log.h"
#include "platform/WinTypes.h"

#include <algorithm>
#include <iterator>

namespace {

// Characters that end the word being completed.
constexpr const char* kWordSeparators = " ;.,()\"";
// The console key types a grave accent on many keyboard layouts: the
// character that follows the key's press into the newly opened console is
// not part of the line.
constexpr char kConsoleKeyCharacter = '`';

// Every printable ASCII character can be part of a Lua line.
bool isTypeable(int character)
{
    return character >= ' ' && character <= '~' && character != kConsoleKeyCharacter;
}

bool beginsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

void CConsole::addWord(const std::string& word)
{
    words.insert(toLower(word));
}

void CConsole::keyDown(int virtualKey)
{
    if (virtualKey == VK_OEM_5) {
        open = !open;
        if (open)
            replaceLine(std::string());
        return;
    }
    if (!open)
        return;
    if (virtualKey == VK_UP)
        recallOlder();
    else if (virtualKey == VK_DOWN)
        recallNewer();
    else if (virtualKey == VK_TAB)
        completeWord();
}

// historyIndex names the line the next Up shows, so it moves on after the recall. With three lines
// stored, Up shows 0, 1, 2 and then 0 again.
void CConsole::recallOlder()
{
    if (history.empty())
        return;
    replaceLine(history[historyIndex]);
    historyIndex = (historyIndex + 1) % static_cast<int>(history.size());
}

void CConsole::recallNewer()
{
    if (history.empty())
        return;
    historyIndex = historyIndex > 0 ? historyIndex - 1 : static_cast<int>(history.size()) - 1;
    replaceLine(history[historyIndex]);
}

void CConsole::replaceLine(const std::string& text)
{
    inputLine = text;
    completionCount = 0;
}

void CConsole::completeWord()
{
    size_t separator = inputLine.find_last_of(kWordSeparators);
    size_t wordStart = separator == std::string::npos ? 0 : separator + 1;
    // Only the first Tab takes the prefix from the line, because afterwards a completed word
    // stands there. With the words play and player, "pl" becomes play, then player, then play
    // again.
    if (completionCount == 0)
        completionPrefix = inputLine.substr(wordStart);
    inputLine = inputLine.substr(0, wordStart) + complete(completionPrefix, completionCount);
    ++completionCount;
}

std::string CConsole::completeLine(const std::string& line, int n)
{
    inputLine = line;
    completionCount = n;
    completeWord();
    return inputLine;
}

std::string CConsole::complete(const std::string& prefix, int n) const
{
    // The set is sorted, so the words with this prefix stand together from lower_bound on.
    auto first = words.lower_bound(prefix);
    auto last = first;
    while (last != words.end() && beginsWith(*last, prefix))
        ++last;
    auto matches = std::distance(first, last);
    if (matches == 0)
        return prefix;
    // A negative count, which completeLine would pass on, is taken as 0.
    return *std::next(first, std::max(n, 0) % matches);
}

bool CConsole::charInput(int character)
{
    if (!open)
        return false;
    if (character == '\r')
        return enterLine();
    if (character == '\b') {
        if (!inputLine.empty())
            inputLine.pop_back();
        completionCount = 0;
    } else if (isTypeable(character)) {
        inputLine += static_cast<char>(character);
        completionCount = 0;
    }
    return false;
}

bool CConsole::enterLine()
{
    // A line entered twice in a row is stored once.
    if (history.empty() || history.front() != inputLine)
        history.insert(history.begin(), inputLine);
    inputLine.clear();
    historyIndex = 0;
    completionCount = 0;
    return true;
}

std::string CConsole::getLastCommand() const
{
    return history.empty() ? std::string() : history.front();
}

std::string CConsole::getPromptText() const
{
    return "> " + inputLine + "_";
}
