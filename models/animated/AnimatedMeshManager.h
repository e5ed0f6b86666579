#pragma once
#include <ostream>
#include <string>

#include "engine/support/XMLParser.h"
#include "engine/support/XMLSectionCopy.h"

// The animated meshes of the level: the files of animated-mesh definitions
// the logic includes, read and kept, and the "animated_meshes" section of
// logic.xml (the placed meshes), kept as it was read and written back with
// the level's logic. Meshes are built from them once animated models play.
class CAnimatedMeshManager : public CXMLParser {
public:
    void clear();
    // Reads a definitions file; false, after the reader's error, when it is
    // missing or malformed (nothing of it is kept then).
    bool loadFile(const std::string& path);
    const CKeptDocuments& getDefinitionFiles() const { return definitionFiles; }

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void characterData(const std::string& text) override { section.characterData(text); }
    void endElement(const std::string& name) override { section.endElement(name); }
    void write(std::ostream& stream) const;
    // The running meshes' "animated_meshes_status" section of a game status:
    // none play until animated models come.
    void writeStatus(std::ostream& stream) const
    {
        stream << "<animated_meshes_status><lua_code>\n</lua_code></animated_meshes_status>\n";
    }

private:
    CXMLSectionCopy section;
    CKeptDocuments definitionFiles;
};
