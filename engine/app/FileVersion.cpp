/*
 * Turns the two packed version words of a program file into dotted text, which stays empty when
 * the read fails.
 */
#include "engine/app/FileVersion.h"

#include <cstdio>

#include "platform/System.h"

bool CFileVersion::read(const std::string& fileName)
{
    versionText.clear();
    platform::FileVersionWords words{};
    if (!platform::readFileVersion(fileName, words))
        return false;
    char text[64];
    // The high half comes first: 0x00010002 gives "1.2".
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", words.mostSignificant >> 16, words.mostSignificant & 0xFFFF,
                  words.leastSignificant >> 16, words.leastSignificant & 0xFFFF);
    versionText = text;
    return true;
}
