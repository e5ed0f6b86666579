#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/Terrain/TerrainBlock.h"
#include "engine/math/Point.h"
#include "engine/render/TGAImage.h"
#include "engine/support/XMLParser.h"

namespace platform {
class Direct3DVertexBuffer9;
class Direct3DIndexBuffer9;
} // namespace platform
class CTexture;
class CTextureManager;
struct TRenderContext;

// The settings of a level's ground, as the "terrain" element of level.xml
// gives them.
struct TTerrainSettings {
    std::string heightmap;
    std::string alphamap;
    std::string colormap;
    std::string lightmap;
    std::string limitsmap;
    std::string texture1;
    std::string texture2;
    int limitsAlarmLevel = 32;
    float sx = 0.0f;
    float sz = 0.0f;
    float maxHeight = 0.0f;
    float scaleTexture1 = 1.0f;
    float scaleTexture2 = 1.3f;
    int bytesPerSample = 0;
    int nsamples = 0;
    int numcells = 0;
};

// Consecutive blocks of the vertex buffer drawn with one mesh in one call.
struct TBlockRun {
    int first = -1;
    int count = 0;
    TTerrainMesh mesh = TTerrainMesh::Rows;
    // The squared distance from the eye to the nearest block's centre.
    float nearest = 0.0f;
};

// The level's ground: a square height field of N x N samples centred on the
// world origin, drawn as numcells x numcells blocks of 16 x 16 cells. The
// engine owns one for the life of the program; a level's "terrain" element
// loads it and the level's unloading clears it.
//
// Maps are addressed with row 0 along the maximum z and column 0 along the
// maximum x; cell and block coordinates count from the minimum corner.
//
// Settings and maps that cannot make a sound terrain (sizes out of range, a
// height file of the wrong size, maps of another size than the heights) are
// refused with a logged error: the terrain stays invalid, or goes on without
// that map, and nothing is ever read outside a map.
class CTerrain : public CXMLParser {
public:
    static constexpr int MAX_CELLS = 16;
    static constexpr int MAX_SAMPLES = 4097;
    // The frame statistics the terrain pass fills (block 0 of the context).
    static constexpr int kDrawnBlocksCounter = 0;
    static constexpr int kTerrainTrianglesCounter = 1;
    static constexpr int kPVSCulledBlocksCounter = 2;
    static constexpr int kGrassTrianglesCounter = 3;
    // Distance from the eye to a block's centre, in block widths, beyond
    // which the block is drawn with the coarse list (about a fifth of a level
    // of 16 blocks). There a coarse cell still spans only a few pixels, and
    // the demo's frame changes by a few dozen pixels along distant hills,
    // while its ground costs a tenth less on the processor's rasteriser,
    // where every small triangle is shaded in whole 4 x 4 pixel blocks.
    static constexpr float kCoarseBlockDistance = 3.0f;

    CTerrain();
    ~CTerrain() override;
    CTerrain(const CTerrain&) = delete;
    CTerrain& operator=(const CTerrain&) = delete;

    // Reads the settings of a "terrain" element (the element's name plays no
    // part; attributes left out take their defaults) and loads the terrain.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    // The "terrain" element of the current settings; bytespersample is not
    // written (it follows from the height file's size).
    void writeElement(std::ostream& stream) const;
    // Loads the maps the settings name; false (the terrain not valid) after a
    // logged error.
    bool load();
    void clear();

    bool isValid() const { return valid; }
    const TTerrainSettings& getSettings() const { return settings; }
    void setSettings(const TTerrainSettings& value) { settings = value; }
    int getNumCells() const { return numcells; }
    int getNumSamples() const { return nsamples; }
    int getBytesPerSample() const { return bytesPerSample; }
    float getHeightScale() const { return heightScale; }
    const TPoint& getMin() const { return minCorner; }
    const TPoint& getMax() const { return maxCorner; }
    const TPoint& getSize() const { return size; }
    const TPoint& getBlockSize() const { return blockSize; }

    // Queries. Before a successful load every point counts as outside.
    bool isInside(const TPoint& point) const;
    // The point with y replaced by the ground height; y = 0 outside (the
    // maximum edges count as outside).
    TPoint getGroundPoint(const TPoint& point) const;
    // Slope in radians met walking one unit from the point along the yaw.
    float getSlopeAlong(const TPoint& point, float yaw) const;
    // Light 64..255 on the terrain (its edges included), 0 outside.
    int getLightAt(const TPoint& point) const;
    // 0 without a limits map; 255 on and beyond the terrain's edge.
    int getLimitsAt(const TPoint& point) const;
    bool hasCrossedAlarmLevel(const TPoint& point, int& previous) const;
    bool hasReturnedInside(const TPoint& point, int& previous) const;
    bool isBeyondLimits(const TPoint& point) const;
    // Not clamped: points off the terrain give coordinates outside the grid.
    void getCellCoords(const TPoint& point, int& column, int& row) const;
    void getBlockCoords(const TPoint& point, int& column, int& row) const;
    int getBlockIndex(const TPoint& point) const;
    // Corners 0..3 of the cell (column a, row b), 0 <= a, b <= N - 2.
    void getCellCorners(int a, int b, TPoint corners[4]) const;
    // The first hit of origin + t x direction (t > 0) with the surface.
    bool intersectRay(const TPoint& origin, const TPoint& direction, TPoint& hit) const;
    // The block's highest vertex; (-1, -1, -1) off the grid.
    TPoint getBlockTopPoint(int column, int row) const;
    // The height of sample (row, column) in world units.
    float getSampleHeight(int row, int column) const;

    // The light map with the tree shadows baked in; null without one.
    const CTGAImage* getLightMap() const { return lightMap.get(); }
    // Writes the light map as a TGA file: 0 written, -1 not (no light map,
    // or the file could not be written).
    int saveLightMap(const std::string& path) const;

    // Blocks and drawing.
    void buildBlocks();
    CTerrainBlock& getBlock(int column, int row) { return blocks[column][row]; }
    const CTerrainBlock& getBlock(int column, int row) const { return blocks[column][row]; }
    // The blend's states and constants for a frame's blocks.
    void prepareRender(TRenderContext& context);
    void renderBlock(TRenderContext& context, int column, int row);
    // Every block, without the visibility set.
    void render(TRenderContext& context);
    void endRender(TRenderContext& context);
    void releaseDeviceObjects();
    void restoreDeviceObjects(TRenderContext& context);
    // Binds the shared vertex buffer and the mesh's index buffer (made when
    // missing); false when the device refused them.
    bool bindBuffers(TRenderContext& context, TTerrainMesh mesh);
    // The mesh a block is drawn with this frame: the coarse list farther than
    // `kCoarseBlockDistance` blocks from the eye, else the strip of the
    // ground mode.
    TTerrainMesh meshFor(const TRenderContext& context, int column, int row) const;
    // Squared horizontal distance limits of the distant band (from the
    // forest's culling distance).
    float getFarLimit() const { return farLimit; }
    // The forest's culling distance, which places the distant band.
    void setTreeCullDistance(float distance);
    float getNearLimit() const { return nearLimit; }
    CTexture* getColorMapTexture() const { return colorMapTexture; }

    // Tree shadows: fresh maps, a buffer of full light, one stamp per tree,
    // the blend into the colour and light maps, the colour map's upload.
    // A map refused once stays out, unreported, until the terrain loads again.
    void loadLightAndColorMaps();
    void createShadowBuffer();
    void stampShadow(const TPoint& point, const uint8_t* pixels, int width, int height);
    void blendShadows();
    void uploadColorMap();
    const std::vector<uint8_t>& getShadowBuffer() const { return shadowBuffer; }

private:
    bool checkSettings() const;
    bool loadHeights(const std::string& path);
    // Reads an 8-bit map of the expected size; null (reported) otherwise.
    std::unique_ptr<CTGAImage> loadByteMap(const std::string& name, const char* what, int expectedSize) const;
    // The colour map file as the tree shadows start from; null when refused (reported).
    std::unique_ptr<CTGAImage> loadColorMap() const;
    void registerTextures();
    void computeBounds();
    void fillBlock(int column, int row);
    uint8_t alphaAt(int row, int column) const;
    // The map coordinates u, v of a point: 0..1 over the terrain from its
    // minimum corner.
    void toUV(const TPoint& point, float& u, float& v) const;
    float interpolatedHeight(float u, float v) const;
    bool testCellTriangle(const TPoint& base, const TPoint& a, const TPoint& b, const TPoint& start,
                          const TPoint& direction, int cx, int cz, bool lower, TPoint& hit) const;
    void releaseTextures();
    void createBuffers(TRenderContext& context);
    // A block in view joins the open run of blocks; a run closes when the
    // next block does not follow it in the vertex buffer or takes another
    // mesh. At the end of the pass the runs are drawn nearest first, so that
    // near hills hide the ground behind them before it is shaded.
    void queueBlock(int index, TTerrainMesh mesh, float squaredDistance);
    void flushRun(TRenderContext& context);
    void drawRun(TRenderContext& context, const TBlockRun& run);
    void drawBlockMap(TRenderContext& context);

    TTerrainSettings settings;
    bool valid = false;
    float heightScale = 0.0f;
    int bytesPerSample = 0;
    std::vector<uint8_t> shadowBuffer;
    int nsamples = 0;
    int numcells = 0;
    TPoint blockSize;
    TPoint minCorner;
    TPoint maxCorner;
    TPoint size;
    float treeCullDistance = 400.0f;
    float farLimit = 0.0f;
    float nearLimit = 0.0f;
    std::vector<uint8_t> samples8;
    std::vector<uint16_t> samples16;
    std::vector<uint16_t> gridStrip;
    std::vector<uint16_t> quadrantStrip;
    std::vector<uint16_t> coarseList;
    std::unique_ptr<CTGAImage> lightMap;
    std::unique_ptr<CTGAImage> colorMap;
    // The shadows are baked again from the files at every restore; a refused
    // map is reported at the terrain's load only.
    bool lightMapRefused = false;
    bool colorMapRefused = false;
    std::unique_ptr<CTGAImage> alphaMap;
    std::unique_ptr<CTGAImage> limitsMap;
    CTerrainBlock blocks[MAX_CELLS][MAX_CELLS];
    CTexture* texture1 = nullptr;
    CTexture* texture2 = nullptr;
    CTexture* colorMapTexture = nullptr;
    platform::Direct3DVertexBuffer9* vertexBuffer = nullptr;
    // One block's indices per mesh (row strip, quadrant strip, coarse list).
    platform::Direct3DIndexBuffer9* meshIndexBuffers[3] = {nullptr, nullptr, nullptr};
    // Each mesh repeated for every block in vertex-buffer order, so that a
    // run of consecutive blocks is one draw: the strips join each block's
    // copy to the next by two degenerate indices, the list needs no join.
    platform::Direct3DIndexBuffer9* runIndexBuffers[3] = {nullptr, nullptr, nullptr};
    TBlockRun openRun;
    std::vector<TBlockRun> closedRuns;
};
