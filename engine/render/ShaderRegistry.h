#pragma once
#include <vector>

#include "platform/WinTypes.h"

class CShaderManager;

// One shader the engine registers at device initialisation: the file, the name
// drawing code selects it by, and for vertex halves the vertex formats of its
// streams (one format, or a list making one stream each).
struct TShaderRegistryEntry {
    enum class Kind { Vertex, Pixel };

    const char* file;
    const char* name;
    Kind kind;
    std::vector<DWORD> streamFVFs;
};

// The engine's shaders in registration order: vertex halves before the pixel
// halves of the same names, so a name with both gets both.
const std::vector<TShaderRegistryEntry>& getEngineShaderRegistry();
// Registers every entry in order; answers how many built from their own files
// (the shader manager reports the others and lets its dummies stand in).
int registerEngineShaders(CShaderManager& shaders);
