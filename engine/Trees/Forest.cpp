#include "engine/Trees/Forest.h"

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

bool CForest::load(const std::string& file)
{
    if (!fileExists(file))
        return false;
    logWarning("Forest: '%s' skipped: this build does not read tree files", file.c_str());
    return false;
}
