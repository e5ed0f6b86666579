#pragma once
#include "engine/render/Texture.h"

namespace platform {
class Direct3DDevice9;
}

// The picture of a playing video: one X8R8G8B8 level that the player locks
// and rewrites with every frame. It is made in the size given before the
// first load (the player rounds it as the device needs) and registered in the
// texture manager under the video's path, so that every player of the same
// file draws into one texture.
class CVideoTexture : public CTexture {
public:
    CVideoTexture();

    // A dynamic texture is made in the default pool and locked with discard;
    // when the device refuses it, a managed one is made instead.
    bool LoadTextures(TRenderContext& context) override;

    void setSize(int width, int height);
    void setDynamic(bool dynamic) { this->dynamic = dynamic; }
    bool isDynamic() const { return dynamic; }

private:
    bool create(platform::Direct3DDevice9* device);

    int width = 0;
    int height = 0;
    bool dynamic = false;
};
