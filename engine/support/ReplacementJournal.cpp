/*
 * Turns a replacement journal into text and back. toText writes the header, the direction, one
 * line per entry and the end line; parse splits the text, checks that frame, then passes each name
 * through isFileName and fills the members only when everything held. toText checks nothing, so
 * entries must already satisfy isFileName for their text to be read back.
 */
#include "engine/support/ReplacementJournal.h"

#include <algorithm>

#include "engine/support/FileUtils.h"

namespace {

const char kHeader[] = "level files journal 1";
const char kReplace[] = "replace";
const char kUndo[] = "undo";
const char kEnd[] = "end";
const char kKeptPrefix[] = "file kept ";
const char kNewPrefix[] = "file new ";
// Longer than any level file's name.
constexpr size_t kMaxNameBytes = 255;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The lines of a text that ends with a line break; false when it does not.
bool splitLines(const std::string& text, std::vector<std::string>& lines)
{
    if (text.empty() || text.back() != '\n')
        return false;
    // The text ends with a break, so nothing is left after the last one: two lines "a" and "b"
    // give two items, with no empty third.
    size_t begin = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return true;
}

} // namespace

bool CReplacementJournal::isFileName(const std::string& name)
{
    // If "a.kept" were allowed, it would share its staging path with the kept copy of "a".
    if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.' || endsWith(name, kKeptSuffix))
        return false;
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass for a control
        // character without the cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || isPathSeparator(c) || c == ':';
    });
    return plain && isSafeRelativePath(name);
}

std::string CReplacementJournal::toText() const
{
    std::string text = std::string(kHeader) + "\n" + (undoing ? kUndo : kReplace) + "\n";
    for (const TEntry& entry : entries)
        text += (entry.kept ? kKeptPrefix : kNewPrefix) + entry.name + "\n";
    return text + kEnd + "\n";
}

bool CReplacementJournal::parse(const std::string& text, std::string& error)
{
    std::vector<std::string> lines;
    // Header, direction and end are the least, so a journal without entries is accepted.
    if (text.size() > kMaxTextBytes || !splitLines(text, lines) || lines.size() < 3) {
        error = "not a whole journal";
        return false;
    }
    if (lines[0] != kHeader || (lines[1] != kReplace && lines[1] != kUndo) || lines.back() != kEnd) {
        error = "not a journal of level files";
        return false;
    }
    std::vector<TEntry> read;
    for (size_t line = 2; line + 1 < lines.size(); ++line) {
        const std::string& item = lines[line];
        TEntry entry;
        entry.kept = startsWith(item, kKeptPrefix);
        if (entry.kept)
            entry.name = item.substr(std::char_traits<char>::length(kKeptPrefix));
        else if (startsWith(item, kNewPrefix))
            entry.name = item.substr(std::char_traits<char>::length(kNewPrefix));
        // A line with neither prefix leaves the name empty, which isFileName refuses below.
        const bool repeated = std::any_of(read.begin(), read.end(),
                                          [&](const TEntry& other) { return other.name == entry.name; });
        if (!isFileName(entry.name) || repeated || read.size() == kMaxEntries) {
            error = "line " + std::to_string(line + 1) + " names no file of the level";
            return false;
        }
        read.push_back(entry);
    }
    entries = std::move(read);
    undoing = lines[1] == kUndo;
    return true;
}
