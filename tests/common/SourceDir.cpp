#include "common/SourceDir.h"

// Only this file knows the folder, so the other test sources compile alike in
// every checkout and the compiler cache serves them all.
const std::string& sourceDir()
{
    static const std::string folder = VELMORA_SOURCE_DIR;
    return folder;
}
