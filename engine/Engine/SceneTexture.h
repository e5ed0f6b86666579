#pragma once
#include "engine/render/Texture.h"

class CRenderTexture;

// The rendered scene as a texture of the texture manager ("backbuffer"), so
// that materials and shaders can sample it by name. It stands for the
// engine's first scene target and has no picture of its own: binding it binds
// that target's image, and loading, releasing and restoring only change
// whether it counts as loaded.
class CSceneTexture : public CTexture {
public:
    explicit CSceneTexture(CRenderTexture& target);

    void set(int stage) override;
    bool LoadTextures(TRenderContext& context) override;
    bool LoadFromMemory(TRenderContext& context, const uint8_t* data, int size) override;
    void release() override;
    std::string dump() override;
    void getImageSize(int& width, int& height) override;

private:
    CRenderTexture& target;
};
