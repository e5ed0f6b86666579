#pragma once
#include <string>

#include "engine/support/XMLSectionCopy.h"

// The effects that animation events start (sounds, particles, model effects),
// by model and animation: the effect tables the logic includes, read and kept
// until the effects are built from them.
class CAnimEffectManager {
public:
    void clear() { tables.clear(); }
    // Replaces every table by those of the file; false, after the reader's
    // error, when it was not read.
    bool load(const std::string& path)
    {
        tables.clear();
        return tables.load(path);
    }
    const CKeptDocuments& getTables() const { return tables; }

private:
    CKeptDocuments tables;
};
