/*
 * Joins several picture files into one texture by composing a TGA file image in memory and loading
 * that as if it had come from disk. LoadTextures() starts the work, and compose() decodes the
 * pictures, lays out their cells and copies the texels. getCellCoords() relies on the cells and
 * atlas size that compose() leaves behind, so its answers mean something only after a load.
 */
#include "ui/PictureAtlas.h"

#include <algorithm>
#include <cstring>

#include "engine/render/ImageLoader.h"
#include "engine/render/TGAImage.h"
#include "engine/support/Log.h"

namespace UI {

namespace {

constexpr int kBytesPerTexel = 4;
// TGA: uncompressed true colour, 8 alpha bits, top row first.
constexpr uint8_t kTrueColour = 2;
constexpr uint8_t kTopLeftWithAlpha = 0x28;

bool readPicture(const std::string& file, TImage& image)
{
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!readImageFile(file, bytes, reason) || !decodeImage(bytes.data(), bytes.size(), image, reason)) {
        logWarning("CPictureAtlas: '%s' %s", file.c_str(), reason.c_str());
        return false;
    }
    // compose() copies four bytes per texel straight out of the first level, so a picture in
    // another layout would be read with the wrong stride.
    if (image.storedFormat != D3DFMT_A8R8G8B8 || image.levels.empty()) {
        logWarning("CPictureAtlas: '%s' is not a 32-bit picture", file.c_str());
        return false;
    }
    return true;
}

// The sizes go in low byte first: a width of 600 is stored as 88 and 2, since 2 * 256 + 88 = 600.
// The vector is left exactly one header long, which compose() uses as the offset of the first
// pixel.
void putTGAHeader(std::vector<uint8_t>& file, int width, int height)
{
    file.assign(CTGAImage::HEADER_SIZE, 0);
    file[2] = kTrueColour;
    file[12] = uint8_t(width & 0xFF);
    file[13] = uint8_t(width >> 8);
    file[14] = uint8_t(height & 0xFF);
    file[15] = uint8_t(height >> 8);
    file[16] = 32;
    file[17] = kTopLeftWithAlpha;
}

} // namespace

// Without mip levels, as the pictures' own textures: a level below would
// blend neighbouring cells.
CPictureAtlas::CPictureAtlas(const std::vector<std::string>& files) : CTexture("ui"), files(files)
{
    hasMipmaps = false;
}

// The order of the files is part of the name, as it decides which cell is whose. The closing bar
// keeps lists apart: "a" and "b" give "atlas:a|b|", while "ab" gives "atlas:ab|".
std::string CPictureAtlas::nameOf(const std::vector<std::string>& files)
{
    std::string name = "atlas:";
    for (const std::string& file : files)
        name += file + "|";
    return name;
}

bool CPictureAtlas::LoadTextures(TRenderContext& context)
{
    // A loaded atlas goes to the base class without its pictures being read and composed again.
    if (isLoaded())
        return CTexture::LoadTextures(context);
    const std::vector<uint8_t> image = compose();
    return !image.empty() && LoadFromMemory(context, image.data(), int(image.size()));
}

TUITexCoords CPictureAtlas::getCellCoords(size_t index) const
{
    TUITexCoords coords;
    if (index >= cells.size() || atlasWidth == 0 || atlasHeight == 0)
        return coords;
    const TCell& cell = cells[index];
    // The coordinates leave out the frame. For two pictures of 64 x 32 the atlas is 132 x 34 and
    // the second cell starts at x 67, so u runs from 67/132 to 131/132 and v from 1/34 to 33/34.
    const float u0 = float(cell.x) / float(atlasWidth), u1 = float(cell.x + cell.width) / float(atlasWidth);
    const float v0 = 1.0f / float(atlasHeight), v1 = float(1 + cell.height) / float(atlasHeight);
    // Corners 0 and 1 are the top left and right, 2 and 3 the bottom left and right.
    coords.u[0] = coords.u[2] = u0;
    coords.u[1] = coords.u[3] = u1;
    coords.v[0] = coords.v[1] = v0;
    coords.v[2] = coords.v[3] = v1;
    return coords;
}

// Cell i spans its picture's width plus a texel on each side; row 0 and the
// row under the tallest picture hold the edge copies.
std::vector<uint8_t> CPictureAtlas::compose()
{
    std::vector<TImage> pictures(files.size());
    cells.assign(files.size(), TCell());
    int width = 0, height = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!readPicture(files[i], pictures[i]))
            return {};
        // x is the picture's first own texel, one past its left frame column. With two pictures 64
        // wide, the cells get x 1 and 67 and the total width becomes 132.
        cells[i] = TCell{width + 1, pictures[i].info.width, pictures[i].info.height};
        width += cells[i].width + 2;
        height = std::max(height, cells[i].height + 2);
    }
    if (files.empty() || width > kMaxWidth) {
        logWarning("CPictureAtlas: %zu pictures make no atlas up to %d texels wide", files.size(), kMaxWidth);
        return {};
    }
    atlasWidth = width;
    atlasHeight = height;
    std::vector<uint8_t> file;
    putTGAHeader(file, width, height);
    const size_t pixels = file.size();
    // The zero fill stays visible to nobody but matters below shorter pictures, where no cell
    // writes: those texels are fully transparent.
    file.resize(pixels + size_t(width) * size_t(height) * kBytesPerTexel, 0);
    for (size_t i = 0; i < cells.size(); ++i) {
        const TCell& cell = cells[i];
        const uint8_t* source = pictures[i].levels[0].data();
        // Both loops run one step past the picture on either side, and the clamp turns those steps
        // into edge copies: in a picture 64 wide, x -1 takes column 0 and x 64 takes column 63.
        // The corners are filled the same way.
        for (int y = -1; y <= cell.height; ++y) {
            const int sourceY = std::clamp(y, 0, cell.height - 1);
            for (int x = -1; x <= cell.width; ++x) {
                const int sourceX = std::clamp(x, 0, cell.width - 1);
                uint8_t* target = &file[pixels + (size_t(y + 1) * size_t(width) + size_t(cell.x + x)) * kBytesPerTexel];
                std::memcpy(target, source + (size_t(sourceY) * size_t(cell.width) + size_t(sourceX)) * kBytesPerTexel,
                            kBytesPerTexel);
            }
        }
    }
    return file;
}

} // namespace UI
