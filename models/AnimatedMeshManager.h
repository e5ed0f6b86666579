#pragma once
#include <ostream>

#include "engine/support/XMLParser.h"

// Animated meshes as the game flow reaches them: the reader of the level's
// "animated_meshes" section and the writer of "animated_meshes_status".
// They come with the animated-models subsystem; until then there are none.
class CAnimatedMeshManager : public CXMLParser {
public:
    void clear() {}
    void writeStatus(std::ostream& stream) const
    {
        stream << "<animated_meshes_status><lua_code>\n</lua_code></animated_meshes_status>\n";
    }
};
