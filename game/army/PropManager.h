#pragma once
#include <string>

#include "engine/support/XMLSectionCopy.h"

// The props of the level (decorations drawn in instanced batches): the prop
// files the logic includes, read and kept until props are built from them.
class CPropManager {
public:
    void clear() { files.clear(); }
    // Adds the file's props; false, after the reader's error, when it was not
    // read.
    bool load(const std::string& path) { return files.load(path); }
    const CKeptDocuments& getFiles() const { return files; }

private:
    CKeptDocuments files;
};
