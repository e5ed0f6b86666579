/*
 * Loads the settings, density map and blade texture of a level's grass, and draws grass on the
 * terrain cells around the camera. Reading the element fills the patch object, which does the
 * actual blade drawing. On each render the cells near the eye are gathered and sorted, then culled
 * one by one and passed to the patch with their corners and a density from the map. Without a
 * density map nothing is drawn. The settings can be written back as an element with the same
 * attribute names.
 */
#include "engine/Terrain/TerrainGrass.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/BoundingVol.h"
#include "engine/math/Color.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace {

// upper_color holds " r g b" (0..255 each); the alpha is always opaque.
uint32_t readUpperColor(const CXMLAttributes& attributes)
{
    // An absent or empty attribute gives white without a warning. A partly readable one warns but
    // keeps what was read: "10 20" gives red 10, green 20 and blue 255.
    const std::string text = attributes.getString("upper_color", "");
    int red = 255;
    int green = 255;
    int blue = 255;
    if (!text.empty() && std::sscanf(text.c_str(), " %d %d %d", &red, &green, &blue) != 3)
        logWarning("Grass: upper_color '%s' is not three numbers", text.c_str());
    // Clamping keeps a value from spilling into the neighbouring channel: "300 -5 16" becomes
    // 0xFFFF0010.
    auto channel = [](int value) { return static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value); };
    return 0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

// The inverse of readUpperColor: 0xFFFF0010 gives "255 0 16". The alpha is dropped, as reading
// sets it opaque again.
std::string upperColorText(uint32_t argb)
{
    return std::to_string(argb >> 16 & 0xFF) + " " + std::to_string(argb >> 8 & 0xFF) + " " + std::to_string(argb & 0xFF);
}

// Texels of the blade picture that filtering can reach from a texel that
// holds something: a texel of the second level covers two of the first, and
// the bilinear filter reaches one texel of a level further. Blades near
// enough to be seen read those two levels.
constexpr int kFilterReach = 2;

// The extent of the texels with some alpha in columns [first, first + count)
// of a 32-bit picture (BGRA, top row first), widened by the filter's reach;
// nothing at all when the half is empty.
TBladeExtent findHalfExtent(const CTGAImage& image, int first, int count)
{
    const uint8_t* pixels = image.getPixels();
    // These start values lie outside the range, so the first texel found replaces them, and right
    // stays -1 when there is none.
    int left = count, right = -1, top = image.height;
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < count; ++column)
            if (pixels[(size_t(row) * size_t(image.width) + size_t(first + column)) * 4 + 3] != 0) {
                left = std::min(left, column);
                right = std::max(right, column);
                top = std::min(top, row);
            }
    if (right < 0)
        return {0.0f, 0.0f, 1.0f};
    // The edges are first rounded outwards to whole pairs of texels, then widened by 2, and held
    // inside this half so that they never take in the other blade picture. In a half 64 wide,
    // texels 13 to 40 become 10 to 43, giving 10/64 and 44/64; the + 1 takes the far side of the
    // last texel. The bottom is not measured.
    left = std::max(0, (left & ~1) - kFilterReach);
    right = std::min(count - 1, (right | 1) + kFilterReach);
    top = std::max(0, (top & ~1) - kFilterReach);
    return {float(left) / float(count), float(right + 1) / float(count), float(top) / float(image.height)};
}

} // namespace

// A wrongly named element leaves the current grass untouched. Otherwise the old maps are dropped
// first, so a file that fails to load cannot leave the previous level's density map in use.
void CTerrainGrass::readElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name != "grass") {
        logWarning("Grass: element '%s' is not a grass element", name.c_str());
        return;
    }
    clear();
    mapName = attributes.getString("map", "");
    textureName = attributes.getString("texture", "");
    loadDensityMap();
    loadTexture();
    // Must follow loadTexture, because the extents are only measured when a texture is set.
    findBladeExtents();
    radius = attributes.getInt("patches", 3);
    if (radius < 0 || radius > MAX_RADIUS) {
        logWarning("Grass: patches %d is outside 0..%d", radius, MAX_RADIUS);
        radius = std::clamp(radius, 0, MAX_RADIUS);
    }
    const int maximum = attributes.getInt("max_density_per_patch", 400);
    patch.setMaxGrassCount(maximum);
    patch.setDensity(maximum);
    patch.setUpperColor(readUpperColor(attributes));
    patch.setHeightVariance(attributes.getFloat("height_variance", 0.0f));
    patch.setWidth(attributes.getFloat("width", 1.0f));
    patch.setHeight(attributes.getFloat("height", 1.0f));
    patch.setZFar(attributes.getFloat("z_far", 1.0f));
    patch.setAlphaRef(attributes.getFloat("alpha_ref", 0.5f));
    patch.setWindStrengths(attributes.getFloat("wind_strength1", 0.6f), attributes.getFloat("wind_strength2", 0.6f));
    patch.build();
    enabled = attributes.getBool("enabled", true);
}

// The image becomes the density map only after passing the checks; on failure densityMap stays
// null, which makes render return at once.
void CTerrainGrass::loadDensityMap()
{
    const std::string path = resolveGameFile(mapName, "Grass");
    if (path.empty())
        return;
    auto image = std::make_unique<CTGAImage>();
    if (!image->load(path))
        return;
    if (image->bitsPerPixel != 8 || image->width < 2 || image->height < 2) {
        logWarning("Grass: density map '%s' must be 8 bpp and at least 2 x 2 (it is %d x %d, %d bpp); no grass",
                   mapName.c_str(), image->width, image->height, image->bitsPerPixel);
        return;
    }
    densityMap = std::move(image);
}

// Without an engine, as well as without a name, no texture is set. It is set only once its loading
// has succeeded.
void CTerrainGrass::loadTexture()
{
    CEngine* engine = CEngine::instance();
    CTextureManager* textures = engine ? engine->getTextures() : nullptr;
    if (!textures || textureName.empty())
        return;
    CTexture* texture = textures->addTextureFile(textureName, true);
    if (texture && textures->loadTexture(texture))
        setTexture(texture);
}

// Only a loaded, uncompressed TGA picture with alpha is read for its
// extents; the blades of any other keep their whole quads.
void CTerrainGrass::findBladeExtents()
{
    // Resets the extents before any early return, so those measured from an earlier picture cannot
    // crop the blades of a new one.
    patch.setBladeExtents({}, {});
    if (!getTexture())
        return;
    const std::string path = resolveGameFile(textureName, "Grass");
    if (path.size() < 4 || toLower(path.substr(path.size() - 4)) != ".tga")
        return;
    CTGAImage image;
    if (!image.load(path) || image.bitsPerPixel != 32 || image.width < 2 || image.width % 2 != 0 || !image.getPixels())
        return;
    // The picture holds two blade images side by side, each measured on its own; this is why an
    // odd width is turned away above.
    const int half = image.width / 2;
    patch.setBladeExtents(findHalfExtent(image, 0, half), findHalfExtent(image, half, half));
}

float CTerrainGrass::getCellAmount(int d, int e) const
{
    if (!densityMap || !densityMap->getPixels())
        return 0.0f;
    const int w = densityMap->width;
    const int h = densityMap->height;
    if (d < 0 || e < 0 || d >= w || e >= h)
        return 0.0f;
    // The map runs from the maximum corner while cells count from the minimum one, so both axes
    // are mirrored: the texel is row h - 1 - e, column w - 1 - d. In a 4 x 4 map, cell (1, 0)
    // reads index 14, which is row 3, column 2. The byte is scaled to 0..1.
    return float(densityMap->getPixels()[size_t(h - e) * size_t(w) - size_t(d) - 1]) * (1.0f / 255.0f);
}

void CTerrainGrass::render(TRenderContext& context, const CTerrain& terrain)
{
    if (!terrain.isValid() || !densityMap || !context.camera)
        return;
    // Time advances before beginRender can refuse, so the patch's clock also runs through frames
    // that draw no grass.
    patch.addTime(context.frameTime);
    terrainWidth = terrain.getSize().x;
    // From here on endRender must be reached, as it closes what beginRender opened; a refusal
    // returns with nothing to close.
    if (!patch.beginRender(context, terrainWidth))
        return;
    bind();
    if (CTexture* colorMap = terrain.getColorMapTexture())
        colorMap->set(1);
    gatherCells(context, terrain);
    for (const TGrassCell& cell : cells) {
        TPoint corners[4];
        terrain.getCellCorners(cell.column, cell.row, corners);
        drawCell(context, corners, getCellAmount(cell.column, cell.row));
    }
    patch.endRender(context);
}

// The cells of the radius around the camera's cell that lie within the
// blades' visible distance, whatever the radius, nearest first: the blades
// drawn first hide those behind them from the rasteriser's depth test.
void CTerrainGrass::gatherCells(const TRenderContext& context, const CTerrain& terrain)
{
    cells.clear();
    const int n = terrain.getNumSamples();
    const TPoint eye = context.camera->getPosition();
    // The shorter side gives the smaller cell size and so the larger reach, which keeps cells from
    // being missed along either axis. The maximum with 1 avoids a division by zero.
    const float cellSize = std::min(terrain.getSize().x, terrain.getSize().z) / float(std::max(n - 1, 1));
    const float visible = patch.getVisibleDistance(context);
    // Shortens the search when the blades fade out well inside the radius. With a visible distance
    // of 10, cells of 4 and a radius of 8, the reach is ceil(2.5) + 1 = 4, the last cell being a
    // margin.
    int reach = radius;
    if (cellSize > 0.0f && visible / cellSize < float(radius))
        reach = int(std::ceil(visible / cellSize)) + 1;
    int cx, cz;
    terrain.getCellCoords(eye, cx, cz);
    for (int i = -reach; i <= reach; ++i) {
        for (int j = -reach; j <= reach; ++j) {
            const int d = cx + j;
            const int e = cz + i;
            // The camera's cell is not clamped and may lie off the terrain. Only cells 1 to n - 2
            // pass, which stays within the range getCellCorners accepts.
            if (!(d > 0 && d < n - 1 && e > 0 && e < n - 1))
                continue;
            TPoint corners[4];
            terrain.getCellCorners(d, e, corners);
            // Corners 0 and 2 are the ends of a diagonal, so their mean is the middle of the cell.
            const TPoint middle = (corners[0] + corners[2]) * 0.5f;
            cells.push_back({(middle - eye).length(), d, e});
        }
    }
    // The stable sort leaves cells at equal distances in the order they were gathered, so an
    // unmoving camera gets the same drawing order each frame.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const TGrassCell& a, const TGrassCell& b) { return a.distance < b.distance; });
}

// The tests run before any drawing: empty cells first, then the view frustum, then the distance.
void CTerrainGrass::drawCell(TRenderContext& context, const TPoint corners[4], float amount)
{
    if (!(amount > 0.0f))
        return;
    CVolAABBox box;
    for (int i = 0; i < 4; ++i)
        box.addPoint(corners[i]);
    // Blades stand above the ground: the box grows by their height.
    box.max.y += patch.getHeight() * (1.0f + patch.getHeightVariance());
    if (!context.camera->getFrustum().isBoxVisible(box))
        return;
    const TPoint eye = context.camera->getPosition();
    // Measures to the nearest point of the box rather than its middle, so a cell that is only
    // partly within reach is still drawn.
    if ((box.closestPoint(eye) - eye).length() > patch.getVisibleDistance(context))
        return;
    // The cell's two triangles, each as two edge vectors and the corner they start from. The first
    // starts at corner 1 and the second at corner 3; both run to corners 0 and 2, so they share
    // that diagonal.
    const TPoint constants[6] = {corners[0] - corners[1], corners[2] - corners[1], corners[1],
                                 corners[0] - corners[3], corners[2] - corners[3], corners[3]};
    patch.draw(context, constants, amount);
}

// Writes the values in use, not the text that was read: the radius and colour appear as clamped.
void CTerrainGrass::writeElement(std::ostream& stream) const
{
    CXMLAttributes attributes;
    attributes.setString("map", mapName);
    attributes.setString("texture", textureName);
    attributes.setInt("max_density_per_patch", patch.getMaxGrassCount());
    attributes.setString("upper_color", upperColorText(patch.getUpperColor()));
    attributes.setFloat("height_variance", patch.getHeightVariance());
    attributes.setFloat("width", patch.getWidth());
    attributes.setFloat("height", patch.getHeight());
    attributes.setFloat("wind_strength1", patch.getWindStrength1());
    attributes.setFloat("wind_strength2", patch.getWindStrength2());
    attributes.setInt("patches", radius);
    attributes.setFloat("z_far", patch.getZFar());
    attributes.setFloat("alpha_ref", patch.getAlphaRef());
    attributes.setBool("enabled", enabled);
    attributes.writeEmptyTag(stream, "grass");
}

// The radius, the enabled flag and the gathered cells are left alone; readElement sets the first
// two again, and gatherCells empties the list before each use.
void CTerrainGrass::clear()
{
    densityMap.reset();
    patch.clear();
    CTextureRef::release();
    mapName.clear();
    textureName.clear();
}
