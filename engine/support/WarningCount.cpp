/*
 * Splits a line of the warning channel into text and count, and words the pair for a box.
 */
#include "engine/support/WarningCount.h"

#include <regex>

TWarningCount TWarningCount::fromLine(const std::string& line)
{
    // The class [\s\S] also takes line breaks, which a dot would not, so warnings of several lines
    // match.
    static const std::regex repeated("^([\\s\\S]*) \\(repeated ([0-9]+) more times\\)$");
    std::smatch match;
    if (std::regex_match(line, match, repeated))
        return {match[1].str(), std::stoul(match[2].str()) + 1};
    return {line, 1};
}

std::string TWarningCount::boxText() const
{
    if (count <= 1)
        return text;
    return text + "\n\n(" + std::to_string(count) + " times)";
}
