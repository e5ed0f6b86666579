#pragma once
#include <iosfwd>
#include <string>

#include "engine/render/Texture.h"

class CXMLAttributes;
class StaticMeshManager;
class CTextureManager;
struct TRenderContext;

// The textured dome drawn around the camera, from the level's "sky" element:
// a static mesh of the level (the one named "sky" unless the element names
// another) and the sky texture, registered under the name "sky".
class CSky : public CTextureRef {
public:
    // The first element of a level sets the mesh (one of `meshes`) and the
    // texture (registered with `textures`); a later one only changes the
    // texture and reloads it.
    void readElement(const CXMLAttributes& attributes, CTextureManager& textures, const StaticMeshManager& meshes,
                     TRenderContext& context);
    // One line: the "sky" element with the texture's file and the mesh name.
    void writeElement(std::ostream& stream) const;
    // The dome is drawn with the static meshes' drawing; no level can name a
    // sky mesh before static meshes are read, so there is nothing to draw.
    void render(TRenderContext&) {}

    // The texture's file, empty while the sky holds none.
    std::string getTextureFileName() const;
    const std::string& getMeshName() const { return meshName; }
    bool hasMesh() const { return hasSkyMesh; }

private:
    std::string meshName;
    bool hasSkyMesh = false;
};
