#pragma once
#include <string>

#include "engine/render/Texture.h"

class CTextureManager;
struct TRenderContext;

// The full-screen picture shown while a level loads, with a loading bar near
// the bottom of the screen that fills from left to right. The picture is
// the texture named "splash", held as this object's texture reference; the
// bar is two tiles drawn over each other: the empty bar ("loading_tile_down")
// and its filling ("loading_tile_up"), both stretched over the middle 80 % of
// the screen width from 90 % of its height down, as high as the up tile's
// proportions make them.
//
// Each `load` points the "splash" texture at the level's picture (one named
// texture is reused from level to level) and holds one load reference of it
// and of each tile; `unload` lets go of all three.
class CSplash : public CTextureRef {
public:
    static constexpr const char* kPictureName = "splash";
    static constexpr const char* kUpTileName = "loading_tile_up";
    static constexpr const char* kUpTileFile = "data/textures/LoadingBarUp.tga";
    static constexpr const char* kDownTileName = "loading_tile_down";
    static constexpr const char* kDownTileFile = "data/textures/LoadingBarDown.tga";

    // The textures are added to and loaded through `textures`, with `context`.
    CSplash(CTextureManager& textures, TRenderContext& context);
    // Lets go of the picture and of the tiles.
    ~CSplash() override;

    // Shows the picture of `path` from now on, and loads the tiles. A load
    // while the tiles are held keeps one reference of each.
    void load(const std::string& path);
    // The fraction loaded, held within 0..1 (not-a-number counts as 0).
    void setProgress(float fraction);
    float getProgress() const { return progress; }
    // The picture over the whole back buffer with the bar over it; without a
    // picture only a clear of the target (to 0) and the depth buffer.
    void render(TRenderContext& renderContext);
    // Releases the picture and the tiles.
    void unload();

    CTexture* getUpTile() const { return upTile; }
    CTexture* getDownTile() const { return downTile; }
    // Width / height of the up tile's picture.
    float getTileAspect() const { return tileAspect; }

private:
    CTexture* loadPicture(const std::string& path);
    CTexture* holdTile(const char* name, const char* file, CTexture* held);
    void measureTile();
    void drawBar(const TRenderContext& renderContext) const;
    // The tile over the bar fraction from..to, its texture cropped alike.
    void drawTile(CTexture* tile, float from, float to, const TRenderContext& renderContext) const;

    CTextureManager& textures;
    TRenderContext& context;
    CTexture* upTile = nullptr;
    CTexture* downTile = nullptr;
    float tileAspect = 1.0f;
    float progress = 0.0f;
};
