#pragma once
#include "engine/support/XMLParser.h"

// The reader of the level's "volumes" section. Volumes come with the
// level-objects subsystem; until then the section reads as empty.
class CVolumeManager : public CXMLParser {
public:
    void clear() {}
};
