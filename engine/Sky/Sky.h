#pragma once
#include <iosfwd>
#include <string>

#include "engine/render/Texture.h"

class CXMLAttributes;
class StaticMesh;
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
    // Draws the dome centred on the camera in the sky texture alone, at the
    // far plane: only where the depth buffer is still clear, and without
    // writing depth. Drawn after the opaque world, it shades only the open
    // sky; drawn first, it fills the screen. Nothing without a mesh.
    void render(TRenderContext& context);
    // Level unload: the texture is released and the mesh, which the static
    // meshes' unloading deletes, is forgotten.
    void release();

    // The texture's file, empty while the sky holds none.
    std::string getTextureFileName() const;
    const std::string& getMeshName() const { return meshName; }
    bool hasMesh() const { return mesh != nullptr; }

private:
    std::string meshName;
    // A core of the static-mesh manager; not owned.
    StaticMesh* mesh = nullptr;
};
