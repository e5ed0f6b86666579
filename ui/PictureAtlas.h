#pragma once
#include <string>
#include <vector>

#include "engine/render/Texture.h"
#include "ui/UIRenderer.h"

namespace UI {

// Pictures side by side in one texture, so that controls drawn from several
// of them go to the device in one run. The texture is made from the
// pictures' files each time it is loaded (again after a lost device too):
// one row of cells, each picture framed by a copy of its own edge texels so
// that filtering at a cell's edge never reaches the next picture. Only
// pictures that decode to 32-bit colour are taken; any other, or a file that
// cannot be read, fails the load with a warning.
class CPictureAtlas : public CTexture {
public:
    // The pictures' files, in cell order.
    explicit CPictureAtlas(const std::vector<std::string>& files);

    bool LoadTextures(TRenderContext& context) override;

    // The texture coordinates of a picture's cell once loaded; the whole
    // texture for an index out of range.
    TUITexCoords getCellCoords(size_t index) const;
    const std::vector<std::string>& getFiles() const { return files; }

    // The name the texture manager keeps the atlas of these files under.
    static std::string nameOf(const std::vector<std::string>& files);

    // The widest atlas made.
    static constexpr int kMaxWidth = 4096;

private:
    struct TCell {
        int x = 0, width = 0, height = 0;
    };

    // The atlas as an uncompressed 32-bit TGA file image; empty after a
    // warning when a picture cannot be used.
    std::vector<uint8_t> compose();

    std::vector<std::string> files;
    std::vector<TCell> cells;
    int atlasWidth = 0;
    int atlasHeight = 0;
};

} // namespace UI
