#pragma once

class CTextureManager;
struct TRenderContext;

// The skinned-model definitions that units and animated objects are made
// from, with their textures from the texture manager. No definitions are read
// yet, so there is nothing to release or restore.
class CModelManager {
public:
    explicit CModelManager(CTextureManager& textures) : textures(textures) {}

    CTextureManager& getTextures() const { return textures; }
    // Forgets every definition (level unload).
    void clear() {}
    void release() {}
    void restore(TRenderContext&) {}

private:
    CTextureManager& textures;
};
