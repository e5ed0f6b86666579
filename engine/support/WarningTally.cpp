/*
 * Counts warnings by their formatted text and passes each distinct text to the log once; the
 * linear search keeps them in order of arrival.
 */
#include "engine/support/WarningTally.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/support/Log.h"

void CWarningTally::add(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Cuts at 1023 characters, so texts that differ only beyond that count as one.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const auto same =
        std::find_if(counts.begin(), counts.end(), [&text](const auto& entry) { return entry.first == text; });
    if (same != counts.end())
        ++same->second;
    else
        counts.emplace_back(text, 1);
}

void CWarningTally::report()
{
    for (const auto& [text, count] : counts) {
        if (count == 1)
            logWarning("%s", text.c_str());
        else
            logWarning("%s (%d times)", text.c_str(), count);
    }
    // Without this, the destructor would report the same texts again.
    counts.clear();
}
