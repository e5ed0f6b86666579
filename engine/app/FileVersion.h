#pragma once
#include <string>

// Reads the version resource of a program file as "a.b.c.d".
class CFileVersion {
public:
    // False, with an empty text, when the file has no version information.
    bool read(const std::string& fileName);
    const std::string& text() const { return versionText; }

private:
    std::string versionText;
};
