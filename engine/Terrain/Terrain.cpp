// The terrain's settings, its maps and every query asked of the ground.

#include "engine/Terrain/Terrain.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace {

// Loads a level's ground from its settings and answers questions about height, light, limits,
// blocks and ray hits. Loading checks the settings, reads heights and maps, derives the world
// bounds, then builds the blocks; valid turns true at the very end, and clear() undoes the load
// while keeping the settings. Queries turn a world point into fractions u and v through toUV.
// Image and height lookups then use 1 - u and 1 - v, because stored columns and rows run against
// world x and z, while cell and block coordinates run with them.
const char kWho[] = "Terrain";
// Boxes and blocks assume coordinates within +-10000.
constexpr float kMaxExtent = 10000.0f;
constexpr float kMaxHeightLimit = 100000.0f;

// Subtracting the floor keeps the result from 0 up to 1 for negative input too: -0.25 gives 0.75,
// where a plain cast to int would leave -0.25.
float fraction(float value)
{
    return value - std::floor(value);
}

// Both bounds are inclusive. NaN and infinity are refused, so a broken number in the settings
// cannot slip past the range checks.
bool isFiniteIn(float value, float low, float high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

} // namespace

// Each block gets its back pointer once, over the full MAX_CELLS grid, because numcells is not
// known until a level is loaded and may change with the next one.
CTerrain::CTerrain()
{
    settings.scaleTexture1 = 1.0f;
    settings.scaleTexture2 = 1.3f;
    settings.limitsAlarmLevel = 32;
    for (int i = 0; i < MAX_CELLS; ++i)
        for (int j = 0; j < MAX_CELLS; ++j)
            blocks[i][j].owner = this;
}

CTerrain::~CTerrain()
{
    clear();
}

// Reads the attributes with a default for each absent one, then loads at once. The result of
// load() is dropped here: after a failure the terrain stays invalid and the queries that test
// valid give their neutral answers.
void CTerrain::startElement(const std::string&, const CXMLAttributes& attributes)
{
    settings.heightmap = attributes.getString("heightmap", "");
    settings.alphamap = attributes.getString("alphamap", "");
    settings.colormap = attributes.getString("colormap", "");
    settings.lightmap = attributes.getString("lightmap", "");
    settings.limitsmap = attributes.getString("limitsmap", "");
    settings.texture1 = attributes.getString("texture1", "");
    settings.texture2 = attributes.getString("texture2", "");
    settings.limitsAlarmLevel = attributes.getInt("limits_alarm_level", 32);
    settings.sx = attributes.getFloat("sx", 1.0f);
    settings.sz = attributes.getFloat("sz", 1.0f);
    settings.maxHeight = attributes.getFloat("max_height", 637.5f);
    settings.scaleTexture1 = attributes.getFloat("scale_texture1", 1.0f);
    settings.scaleTexture2 = attributes.getFloat("scale_texture2", 1.3f);
    // The loaded sample width does not come from this setting; loadHeights works it out from the
    // size of the heightmap file.
    settings.bytesPerSample = attributes.getInt("bytespersample", 1);
    settings.nsamples = attributes.getInt("nsamples", 257);
    settings.numcells = attributes.getInt("numcells", 16);
    load();
}

// Writes the settings rather than the loaded maps, so an element whose files failed to load still
// keeps its file names and numbers.
void CTerrain::writeElement(std::ostream& stream) const
{
    CXMLAttributes attributes;
    attributes.setString("heightmap", settings.heightmap);
    attributes.setString("alphamap", settings.alphamap);
    attributes.setString("colormap", settings.colormap);
    attributes.setString("lightmap", settings.lightmap);
    attributes.setString("limitsmap", settings.limitsmap);
    attributes.setString("texture1", settings.texture1);
    attributes.setString("texture2", settings.texture2);
    attributes.setInt("limits_alarm_level", settings.limitsAlarmLevel);
    attributes.setInt("numcells", settings.numcells);
    attributes.setInt("nsamples", settings.nsamples);
    attributes.setFloat("sx", settings.sx);
    attributes.setFloat("sz", settings.sz);
    attributes.setFloat("max_height", settings.maxHeight);
    attributes.setFloat("scale_texture1", settings.scaleTexture1);
    attributes.setFloat("scale_texture2", settings.scaleTexture2);
    attributes.writeEmptyTag(stream, "terrain");
}

// The blocks read N - 1 - 16 x numcells as their last sample row, so the map
// must hold at least 16 x numcells + 1 samples per side.
bool CTerrain::checkSettings() const
{
    const TTerrainSettings& s = settings;
    if (s.numcells < 1 || s.numcells > MAX_CELLS) {
        logWarning("Terrain: numcells %d is outside 1..%d", s.numcells, MAX_CELLS);
        return false;
    }
    if (s.nsamples < 16 * s.numcells + 1 || s.nsamples > MAX_SAMPLES) {
        logWarning("Terrain: nsamples %d is outside %d..%d for %d blocks per side", s.nsamples, 16 * s.numcells + 1,
                   MAX_SAMPLES, s.numcells);
        return false;
    }
    // The terrain is centred on the origin, so half its width must fit the extent. With 257
    // samples the half is 128 spacings, and the largest sx or sz accepted is 10000 / 128 = 78.125.
    const float halfSamples = float(s.nsamples - 1) / 2.0f;
    if (!isFiniteIn(s.sx, 1e-3f, kMaxExtent / halfSamples) || !isFiniteIn(s.sz, 1e-3f, kMaxExtent / halfSamples)) {
        logWarning("Terrain: sample spacing sx %g, sz %g must be above 0 and keep the terrain within +-%g", s.sx, s.sz,
                   kMaxExtent);
        return false;
    }
    if (!isFiniteIn(s.maxHeight, 0.0f, kMaxHeightLimit)) {
        logWarning("Terrain: max_height %g is outside 0..%g", s.maxHeight, kMaxHeightLimit);
        return false;
    }
    return true;
}

// The order matters: sample counts come before the heights, which are sized by them, and bounds
// come before the blocks. Bad settings or heights make the load fail; the other maps may be
// missing and are then null.
bool CTerrain::load()
{
    clear();
    if (!checkSettings())
        return false;
    nsamples = settings.nsamples;
    numcells = settings.numcells;
    registerTextures();
    if (!loadHeights(settings.heightmap)) {
        // The textures are already registered by now, so a failed heightmap has to release them
        // again.
        clear();
        return false;
    }
    // An empty name is normal here and is skipped, which avoids the warning of loadByteMap;
    // getLimitsAt then reports 0 everywhere.
    if (!settings.limitsmap.empty())
        limitsMap = loadByteMap(settings.limitsmap, "limitsmap", 0);
    // The alpha map must match the heightmap sample for sample, so its width is fixed to nsamples;
    // the light and limits maps may have a size of their own.
    alphaMap = loadByteMap(settings.alphamap, "alphamap", nsamples);
    loadLightAndColorMaps();
    computeBounds();
    // The index lists have constant sizes and do not depend on the level, so they are filled on
    // the first load and reused by later ones.
    if (gridStrip.size() < size_t(kGridStripIndices)) {
        gridStrip.resize(size_t(kGridStripIndices));
        buildGridStrip(gridStrip.data(), 16, 16);
    }
    if (quadrantStrip.size() < size_t(kQuadrantStripIndices)) {
        quadrantStrip.resize(size_t(kQuadrantStripIndices));
        buildQuadrantStrip(quadrantStrip.data(), 16, 16);
    }
    if (coarseList.size() < size_t(kCoarseListIndices)) {
        coarseList.resize(size_t(kCoarseListIndices));
        buildCoarseList(coarseList.data());
    }
    buildBlocks();
    valid = true;
    return true;
}

// Without an engine or texture manager the pointers keep the null that clear() left, and loading
// goes on. A texture that fails to load is reported but does not stop the terrain either.
void CTerrain::registerTextures()
{
    CEngine* engine = CEngine::instance();
    CTextureManager* textures = engine ? engine->getTextures() : nullptr;
    if (!textures)
        return;
    textures->setTextureType("terrain");
    texture1 = settings.texture1.empty() ? nullptr : textures->addTextureFile(settings.texture1, true);
    texture2 = settings.texture2.empty() ? nullptr : textures->addTextureFile(settings.texture2, true);
    colorMapTexture = settings.colormap.empty() ? nullptr : textures->addTextureFile(settings.colormap, true);
    // The type set above is state of the shared manager, so it is put back before other code adds
    // textures.
    textures->setTextureType("");
    for (CTexture* texture : {texture1, texture2})
        if (texture && !textures->loadTexture(texture))
            logWarning("Terrain: the ground texture '%s' could not be loaded", texture->getFileName().c_str());
}

// Fills either samples8 or samples16 and sets heightScale to match; getSampleHeight relies on
// bytesPerSample to pick between them.
bool CTerrain::loadHeights(const std::string& name)
{
    const std::string path = resolveGameFile(name, kWho);
    // Only a regular file is opened: a pipe in its place would block the game.
    std::ifstream file;
    if (!path.empty() && getFileSize(path) >= 0)
        file.open(path, std::ios::binary);
    if (!file.is_open()) {
        logWarning("Can't open heightmap file '%s'", name.c_str());
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff fileSize = file.tellg();
    file.seekg(0, std::ios::beg);
    const std::streamoff count = std::streamoff(nsamples) * nsamples;
    // The file has no header, so its size alone tells the format. For 257 x 257 samples, 66049
    // bytes mean 8 bits and 132098 mean 16 bits; another size, or a failed tellg, gives 0 and is
    // refused.
    bytesPerSample = fileSize == count ? 1 : fileSize == 2 * count ? 2 : 0;
    if (bytesPerSample == 0) {
        logWarning("Terrain: heightmap '%s' holds %lld bytes; %d x %d samples need %lld (8 bits) or %lld (16 bits)",
                   name.c_str(), (long long)fileSize, nsamples, nsamples, (long long)count, (long long)(2 * count));
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
    if (!file.read(reinterpret_cast<char*>(bytes.data()), fileSize)) {
        logWarning("Terrain: heightmap '%s' could not be read", name.c_str());
        return false;
    }
    if (bytesPerSample == 1) {
        samples8 = std::move(bytes);
        // The largest sample value maps to maxHeight: with 637.5 one 8-bit step is 2.5 units high,
        // so a sample of 100 stands at 250.
        heightScale = settings.maxHeight * (1.0f / 255.0f);
    } else {
        samples16.resize(size_t(count));
        // Samples are stored low byte first and are joined by hand, so the result does not depend
        // on the machine's byte order: 0x34, 0x12 becomes 0x1234.
        for (size_t i = 0; i < samples16.size(); ++i)
            samples16[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        heightScale = settings.maxHeight * (1.0f / 65535.0f);
    }
    return true;
}

// expectedSize 0 asks for any square map.
std::unique_ptr<CTGAImage> CTerrain::loadByteMap(const std::string& name, const char* what, int expectedSize) const
{
    const std::string path = resolveGameFile(name, kWho);
    if (path.empty()) {
        logWarning("Terrain: no %s given; the terrain goes on without it", what);
        return nullptr;
    }
    auto image = std::make_unique<CTGAImage>();
    if (!image->load(path))
        return nullptr;
    if (image->bitsPerPixel != 8) {
        logWarning("%s '%s' of terrain must be 8 bpp", what, name.c_str());
        return nullptr;
    }
    const bool square = image->width == image->height && image->width >= 2;
    if (!square || (expectedSize > 0 && image->width != expectedSize)) {
        logWarning("Terrain: %s '%s' is %d x %d; it must be square%s", what, name.c_str(), image->width, image->height,
                   expectedSize > 0 ? (" and " + std::to_string(expectedSize) + " wide").c_str() : "");
        return nullptr;
    }
    return image;
}

// A map that failed once is not tried again until clear() resets its flag, so repeated calls
// neither reread the file nor repeat the warning.
void CTerrain::loadLightAndColorMaps()
{
    lightMap.reset();
    if (!lightMapRefused) {
        lightMap = loadByteMap(settings.lightmap, "lightmap", 0);
        lightMapRefused = !lightMap;
    }
    colorMap.reset();
    if (!colorMapRefused) {
        colorMap = loadColorMap();
        colorMapRefused = !colorMap;
    }
}

// Unlike loadByteMap, this accepts any width and height, so users of the color map must read its
// dimensions from the image.
std::unique_ptr<CTGAImage> CTerrain::loadColorMap() const
{
    const std::string path = resolveGameFile(settings.colormap, kWho);
    if (path.empty())
        return nullptr;
    auto image = std::make_unique<CTGAImage>();
    if (!image->load(path))
        return nullptr;
    if (image->bitsPerPixel != 24 && image->bitsPerPixel != 32) {
        logWarning("Terrain: colormap '%s' must be 24 or 32 bpp", settings.colormap.c_str());
        return nullptr;
    }
    return image;
}

// Needs nsamples and numcells from load(). With 257 samples, a spacing of 1 and 16 blocks per
// side, x runs from -128 to 128 and a block is 16 units wide. The height range is the nominal
// 0..maxHeight, not the highest sample found.
void CTerrain::computeBounds()
{
    const float halfX = float(nsamples - 1) * settings.sx / 2.0f;
    const float halfZ = float(nsamples - 1) * settings.sz / 2.0f;
    minCorner = TPoint(-halfX, 0.0f, -halfZ);
    maxCorner = TPoint(halfX, settings.maxHeight, halfZ);
    size = maxCorner - minCorner;
    blockSize = TPoint(size.x / float(numcells), size.y / float(numcells), size.z / float(numcells));
}

// Goes through the addresses of the members so that each pointer can be nulled after its release,
// which makes a second call harmless.
void CTerrain::releaseTextures()
{
    for (CTexture** texture : {&texture1, &texture2, &colorMapTexture}) {
        if (*texture && (*texture)->isLoaded())
            (*texture)->release();
        *texture = nullptr;
    }
}

// Runs before every load as well as in the destructor, so it must work on an empty or half-loaded
// terrain. The settings stay, since load() reads them right afterwards.
void CTerrain::clear()
{
    valid = false;
    // Swapping with an empty temporary gives the memory back; the vector's own clear() would keep
    // its capacity.
    std::vector<uint8_t>().swap(samples8);
    std::vector<uint16_t>().swap(samples16);
    std::vector<uint8_t>().swap(shadowBuffer);
    lightMap.reset();
    colorMap.reset();
    // Resetting the refusals gives the next load a fresh try at both maps.
    lightMapRefused = false;
    colorMapRefused = false;
    alphaMap.reset();
    limitsMap.reset();
    releaseTextures();
    releaseDeviceObjects();
    for (int i = 0; i < MAX_CELLS; ++i)
        for (int j = 0; j < MAX_CELLS; ++j)
            blocks[i][j].clear();
    bytesPerSample = 0;
    heightScale = 0.0f;
}

// Takes map indices, not world cells. Indices beyond the edge repeat the edge sample, so callers
// may ask for a neighbour at the border. The heights must be loaded: after clear() the sample
// arrays are empty, and nothing here tests for it.
float CTerrain::getSampleHeight(int row, int column) const
{
    row = std::clamp(row, 0, nsamples - 1);
    column = std::clamp(column, 0, nsamples - 1);
    const size_t index = size_t(row) * size_t(nsamples) + size_t(column);
    const float value = bytesPerSample == 1 ? float(samples8[index]) : float(samples16[index]);
    return value * heightScale;
}

// Gives 0..1 across the terrain and values outside that beyond it, without clamping; callers do
// their own range test. For x from -128 to 128, x = -64 gives u = 0.25.
void CTerrain::toUV(const TPoint& point, float& u, float& v) const
{
    u = (point.x - minCorner.x) / size.x;
    v = (point.z - minCorner.z) / size.z;
}

// The edges themselves count as outside.
bool CTerrain::isInside(const TPoint& point) const
{
    return valid && point.x > minCorner.x && point.x < maxCorner.x && point.z > minCorner.z && point.z < maxCorner.z;
}

// The second column and row of the cell are clamped to the map: a point on the
// minimum edge interpolates towards the last sample itself.
float CTerrain::interpolatedHeight(float u, float v) const
{
    // Map columns run against x: with 257 samples, u = 0.25 gives a = 192, not 64.
    const float a = (1.0f - u) * float(nsamples - 1);
    const float b = (1.0f - v) * float(nsamples - 1);
    const int c = int(a);
    const int r = int(b);
    const float fu = a - float(c);
    const float fv = b - float(r);
    const float h00 = getSampleHeight(r, c);
    const float h01 = getSampleHeight(r, c + 1);
    const float h10 = getSampleHeight(r + 1, c);
    const float h11 = getSampleHeight(r + 1, c + 1);
    // The cell is split along the diagonal from h00 to h11, the same split intersectRay tests, so
    // both see one surface. With fu = 0.75 and fv = 0.25 the result is 0.25 h00 + 0.5 h01 + 0.25
    // h11. On the diagonal both formulas agree, so there is no step.
    if (fv < fu)
        return h01 + (h00 - h01) * (1.0f - fu) + (h11 - h01) * fv;
    return h10 + (h00 - h10) * (1.0f - fv) + (h11 - h10) * fu;
}

TPoint CTerrain::getGroundPoint(const TPoint& point) const
{
    float u, v;
    toUV(point, u, v);
    // The test is written as a negated range so that NaN also counts as outside. Such points keep
    // x and z and get height 0.
    if (!valid || !(u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f))
        return TPoint(point.x, 0.0f, point.z);
    return TPoint(point.x, interpolatedHeight(u, v), point.z);
}

// Compares the ground here with the ground one unit ahead, where yaw 0 looks along +z. The result
// is in radians and positive uphill: a rise of 1 gives about 0.785.
float CTerrain::getSlopeAlong(const TPoint& point, float yaw) const
{
    const TPoint ahead = point + TPoint(std::sin(yaw), 0.0f, std::cos(yaw));
    return std::atan2(getGroundPoint(ahead).y - getGroundPoint(point).y, 1.0f);
}

// Blends the four nearest light map pixels. Outside the terrain the answer is 0, and without a
// light map it is full brightness, 255.
int CTerrain::getLightAt(const TPoint& point) const
{
    float u, v;
    toUV(point, u, v);
    if (!valid || !(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return 0;
    if (!lightMap || !lightMap->getPixels())
        return 255;
    const int w = lightMap->width;
    const uint8_t* p = lightMap->getPixels();
    const float a = (1.0f - u) * float(w - 1);
    const float b = (1.0f - v) * float(w - 1);
    // At u = 0 the position falls exactly on the last pixel, so the cell and its neighbour are
    // both held to w - 1 to stay inside the image.
    const int c = std::min(int(a), w - 1);
    const int r = std::min(int(b), w - 1);
    const int c1 = std::min(c + 1, w - 1);
    const int r1 = std::min(r + 1, w - 1);
    const float fu = a - float(c);
    const float fv = b - float(r);
    auto at = [&](int row, int column) { return float(p[size_t(row) * size_t(w) + size_t(column)]); };
    float value = (at(r, c1) * fu + at(r, c) * (1.0f - fu)) * (1.0f - fv) + (at(r1, c1) * fu + at(r1, c) * (1.0f - fu)) * fv;
    // Ground on the map is never darker than 64, so a result of 0 can only mean a point outside or
    // an invalid terrain.
    return int(std::max(value, 64.0f));
}

// Without a limits map there are no limits, even far outside, so the answer is 0. With one, the
// edge and everything beyond count as 255, and inside the pixel is taken without blending.
int CTerrain::getLimitsAt(const TPoint& point) const
{
    if (!valid || !limitsMap || !limitsMap->getPixels())
        return 0;
    float u, v;
    toUV(point, u, v);
    if (!(u > 0.0f && u < 1.0f && v > 0.0f && v < 1.0f))
        return 255;
    const int w = limitsMap->width;
    const int row = std::clamp(int(float(w - 1) * (1.0f - v)), 0, w - 1);
    const int column = std::clamp(int(float(w - 1) * (1.0f - u)), 0, w - 1);
    return limitsMap->getPixels()[size_t(row) * size_t(w) + size_t(column)];
}

// True just on the call where the value rises to the alarm level. With a level of 32, going from
// 10 to 40 reports once; the next call compares 40 with 40 and stays quiet. The caller keeps
// previous between calls, one for each thing it tracks.
bool CTerrain::hasCrossedAlarmLevel(const TPoint& point, int& previous) const
{
    const int now = getLimitsAt(point);
    const bool crossed = previous < settings.limitsAlarmLevel && now >= settings.limitsAlarmLevel;
    previous = now;
    return crossed;
}

// Reports the step from a value above 0 back to 0. It overwrites previous as hasCrossedAlarmLevel
// does, so passing one variable to both for the same move hides the change from the second call.
bool CTerrain::hasReturnedInside(const TPoint& point, int& previous) const
{
    const int now = getLimitsAt(point);
    const bool returned = previous > 0 && now <= 0;
    previous = now;
    return returned;
}

// Just 255 qualifies, whether painted in the map or returned for a point off the terrain.
bool CTerrain::isBeyondLimits(const TPoint& point) const
{
    return getLimitsAt(point) > 254;
}

void CTerrain::getCellCoords(const TPoint& point, int& column, int& row) const
{
    float u, v;
    toUV(point, u, v);
    // Converting NaN or infinity to int is undefined, so such points get -1 for both coordinates
    // first.
    if (!std::isfinite(u) || !std::isfinite(v)) {
        column = row = -1;
        return;
    }
    // Far-off points stay well inside int.
    column = int(std::clamp(float(nsamples - 1) * u, -1e6f, 1e6f));
    row = int(std::clamp(float(nsamples - 1) * v, -1e6f, 1e6f));
}

void CTerrain::getBlockCoords(const TPoint& point, int& column, int& row) const
{
    getCellCoords(point, column, row);
    // A block spans 16 cells. The shift rounds down, so -1 stays -1 and remains recognisable as
    // outside, where dividing by 16 would turn it into 0.
    column >>= 4;
    row >>= 4;
}

// Blocks are numbered column by column: with 16 per side, cell column 40 and row 20 lie in block
// (2, 1), index 33. The range is not checked, so the point should lie on the terrain.
int CTerrain::getBlockIndex(const TPoint& point) const
{
    int column, row;
    getCellCoords(point, column, row);
    return numcells * (column / 16) + row / 16;
}

// Takes world cell coordinates and returns the corners in ring order from (x0, z0) through (x1,
// z0), so corners 0 and 2 lie on the diagonal that splits the cell. Sample indices are mirrored:
// with 257 samples, cell column 0 lies between map columns 256 and 255.
void CTerrain::getCellCorners(int a, int b, TPoint corners[4]) const
{
    const float cx = blockSize.x / 16.0f;
    const float cz = blockSize.z / 16.0f;
    const int n = nsamples;
    const float x0 = minCorner.x + float(a) * cx, x1 = minCorner.x + float(a + 1) * cx;
    const float z0 = minCorner.z + float(b) * cz, z1 = minCorner.z + float(b + 1) * cz;
    corners[0] = TPoint(x0, getSampleHeight(n - 1 - b, n - 1 - a), z0);
    corners[1] = TPoint(x1, getSampleHeight(n - 1 - b, n - 2 - a), z0);
    corners[2] = TPoint(x1, getSampleHeight(n - 2 - b, n - 2 - a), z1);
    corners[3] = TPoint(x0, getSampleHeight(n - 2 - b, n - 1 - a), z1);
}

// One of the cell's two triangles; `lower` is the one below the diagonal in
// map coordinates (fraction of z under the fraction of x).
bool CTerrain::testCellTriangle(const TPoint& base, const TPoint& a, const TPoint& b, const TPoint& start,
                                const TPoint& direction, int cx, int cz, bool lower, TPoint& hit) const
{
    const TPoint n = (b - base).cross(a - base);
    const float d = n * direction;
    // Zero means the ray runs parallel to the triangle's plane, and the division below would fail;
    // the negated form also drops NaN.
    if (!(std::fabs(d) > 0.0f))
        return false;
    const float t = ((base - start) * n) / d;
    if (!(t > 0.0f))
        return false;
    const TPoint q = start + direction * t;
    // Instead of a general point-in-triangle test, the plane hit is accepted if it falls in this
    // cell and on the right side of its diagonal. The diagonal belongs to the upper half, so the
    // two halves do not overlap.
    const float qx = (q.x - minCorner.x) / settings.sx;
    const float qz = (q.z - minCorner.z) / settings.sz;
    if (int(qx) != cx || int(qz) != cz)
        return false;
    if (lower ? !(fraction(qz) < fraction(qx)) : !(fraction(qz) >= fraction(qx)))
        return false;
    hit = q;
    return true;
}

// Walks from grid cell to grid cell along the ray and tests the two triangles of each. The
// direction need not have length 1, and hit is written only when the result is true.
bool CTerrain::intersectRay(const TPoint& origin, const TPoint& direction, TPoint& hit) const
{
    if (!valid)
        return false;
    const CVolAABBox bounds(minCorner, maxCorner);
    TPoint start = origin;
    if (!bounds.containsXZ(origin)) {
        float entry = 0.0f;
        if (!bounds.intersectSegment(origin, direction, &entry, nullptr))
            return false;
        // The walk needs a first cell on the map, so a ray from outside starts where it enters the
        // bounding box. Hits are then measured from start, not from origin.
        start = origin + direction * entry;
    }
    const float fx = (start.x - minCorner.x) / settings.sx;
    const float fz = (start.z - minCorner.z) / settings.sz;
    int cx = int(fx);
    int cz = int(fz);
    // Prepares one axis of the walk: the cell step, the ray parameter needed per cell, and the
    // parameter of the first border. With a spacing of 1, component 0.5 at f = 3.25 gives delta 2
    // and next 1.5, since 0.75 of a cell is left.
    auto axis = [](float component, float f, int cell, int& step, float& delta, float& next) {
        if (component > 0.0f) {
            step = 1;
            delta = 1.0f / component;
            next = (float(cell) + 1.0f - f) * delta;
        } else if (component < 0.0f) {
            step = -1;
            delta = -1.0f / component;
            next = (f - float(cell)) * delta;
        } else {
            step = 0;
            delta = 0.0f;
            next = 1e9f;
        }
    };
    int stepX, stepZ;
    float deltaX, deltaZ, nextX, nextZ;
    axis(direction.x, fx, cx, stepX, deltaX, nextX);
    axis(direction.z, fz, cz, stepZ, deltaZ, nextZ);
    const int last = nsamples - 1;
    while (cx > 0 && cx < last && cz > 0 && cz < last) {
        TPoint p[4];
        getCellCorners(cx, cz, p);
        if (testCellTriangle(p[0], p[1], p[2], start, direction, cx, cz, true, hit) ||
            testCellTriangle(p[3], p[0], p[2], start, direction, cx, cz, false, hit))
            return true;
        // A vertical ray never leaves its cell, so one failed test settles it; going on would loop
        // forever.
        if (stepX == 0 && stepZ == 0)
            return false;
        // An axis that never steps is never chosen, however far the other's
        // next crossing lies.
        if (stepZ == 0 || (stepX != 0 && nextX < nextZ)) {
            cx += stepX;
            nextX += deltaX;
        } else {
            cz += stepZ;
            nextZ += deltaZ;
        }
    }
    return false;
}

// Blocks are indexed by column first. A position outside the grid yields (-1, -1, -1), which
// callers must tell apart from a real point.
TPoint CTerrain::getBlockTopPoint(int column, int row) const
{
    if (column < 0 || column >= numcells || row < 0 || row >= numcells)
        return TPoint(-1.0f, -1.0f, -1.0f);
    return blocks[column][row].topPoint;
}

int CTerrain::saveLightMap(const std::string& path) const
{
    if (!lightMap || !lightMap->getPixels()) {
        logWarning("save_terrain_lightmap: the terrain has no light map");
        return -1;
    }
    // The last argument is the row length in bytes. loadByteMap lets through 8 bits per pixel
    // only, so it equals the width. The caller gets the result of writeTGA, or -1 when there was
    // nothing to save.
    return writeTGA(path, lightMap->width, lightMap->height, lightMap->getPixels(), lightMap->bitsPerPixel,
                    lightMap->width * lightMap->bitsPerPixel / 8);
}
