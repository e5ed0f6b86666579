#pragma once
#include <algorithm>
#include <string>
#include <vector>

// A warning as its box tells it: the text and how many times it came. The
// log's repeat filter (Log.h) hands a text's repeats on as
// "<text> (repeated N more times)", which is the text N + 1 times. The
// editor's boxes and the game's boxes of a level's load gather warnings so:
// one box per text, with its count.
struct TWarningCount {
    std::string text;
    unsigned long count = 0;

    // One line of the warning channel.
    static TWarningCount fromLine(const std::string& line);
    // The text and, when it came more than once, below it the count.
    std::string boxText() const;
};

// Adds the count to the warning of the same text among those gathered, and
// answers it; null when its text is new to them.
template <class TWarning>
TWarning* countKnownWarning(std::vector<TWarning>& warnings, const TWarningCount& counted)
{
    const auto known = std::find_if(warnings.begin(), warnings.end(),
                                    [&counted](const TWarning& warning) { return warning.text == counted.text; });
    if (known == warnings.end())
        return nullptr;
    known->count += counted.count;
    return &*known;
}
