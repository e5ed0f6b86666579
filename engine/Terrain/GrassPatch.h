#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/Point.h"
#include "platform/Direct3DVertexFormat.h"

namespace platform {
class Direct3DVertexBuffer9;
class Direct3DIndexBuffer9;
} // namespace platform
struct TRenderContext;

// One corner of a blade: position in the blade's own frame (half-width
// across, height up, the cell-triangle selector 0 or 3 in z), colour, picture
// coordinates, and the blade's barycentric place (a, b) in its triangle.
struct TGrassVertex {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t diffuse = 0xFFFFFFFFu;
    float u = 0.0f, v = 0.0f;
    float a = 0.0f, b = 0.0f;
};
static_assert(sizeof(TGrassVertex) == 32, "the grass vertex format is 32 bytes");

// The part of one half of the blade texture that holds its blades, as
// fractions of the half: across from its left edge and down from its top.
// A blade's quad covers only this part, so the rasteriser is not given the
// empty rest that the alpha test would throw away.
struct TBladeExtent {
    float left = 0.0f;
    float right = 1.0f;
    float top = 0.0f;
};

// The shared set of grass blades drawn on every cell near the camera, and the
// settings that shape it. The level's "grass" element sets them; the r_grass_*
// variables tune them while the game runs.
class CGrassPatch {
public:
    // 16-bit indices reach 4 x 16384 vertices.
    static constexpr int MAX_BLADES = 16384;

    CGrassPatch() = default;
    ~CGrassPatch();
    CGrassPatch(const CGrassPatch&) = delete;
    CGrassPatch& operator=(const CGrassPatch&) = delete;

    // Scatters max_grass_count blades at random (a sequence of their own,
    // seeded alike at every build) over a cell's two triangles, each cut to
    // the extent of its texture half; the clock restarts.
    void build();
    // The extents of the texture's left and right halves for the next build;
    // the whole halves until set.
    void setBladeExtents(const TBladeExtent& left, const TBladeExtent& right);
    // Frees the blades and the device buffers.
    void clear();
    void releaseDeviceObjects();
    // States, buffers, the "GrassPatch" shader and its frame constants;
    // false when there is nothing to draw with.
    bool beginRender(TRenderContext& context, float terrainWidth);
    // The first (density x amount) blades on the cell whose six constants
    // (two edges and a corner per triangle) are given.
    void draw(TRenderContext& context, const TPoint constants[6], float amount);
    void endRender(TRenderContext& context);
    // Whether the colour map under the blades is read through its mip
    // levels (off unless set; for comparing pictures).
    void setColourMapMipmapped(bool on) { colourMapMipmapped = on; }
    // How far from the camera a blade can still be seen: z_far, where blades
    // have faded out, or sooner where alpha-tested blades fade below the
    // reference.
    float getVisibleDistance(const TRenderContext& context) const;
    void addTime(float seconds) { clock += seconds; }
    float getClock() const { return clock; }
    const std::vector<TGrassVertex>& getVertices() const { return vertices; }
    const std::vector<uint16_t>& getIndices() const { return indices; }

    // The maximum also becomes the limit of the density.
    void setMaxGrassCount(int count);
    int getMaxGrassCount() const { return maxGrassCount; }
    // Blades drawn per cell, clamped to 0..the maximum.
    void setDensity(int value);
    int getDensity() const { return density; }
    // Distance over which the grass fades; only values above 0 are taken.
    void setZFar(float value);
    float getZFar() const { return zFar; }
    float getInverseZFar() const { return inverseZFar; }
    void setUpperColor(uint32_t argb) { upperColor = argb; }
    uint32_t getUpperColor() const { return upperColor; }
    void setHeightVariance(float value) { heightVariance = value; }
    float getHeightVariance() const { return heightVariance; }
    void setWidth(float value) { width = value; }
    float getWidth() const { return width; }
    void setHeight(float value) { height = value; }
    float getHeight() const { return height; }
    void setAlphaRef(float value) { alphaRef = value; }
    float getAlphaRef() const { return alphaRef; }
    void setCollapse(float value) { collapse = value; }
    float getCollapse() const { return collapse; }
    void setWindStrengths(float first, float second);
    float getWindStrength1() const { return windStrength1; }
    float getWindStrength2() const { return windStrength2; }

private:
    void createBuffers(TRenderContext& context);
    float getHidingFade(const TRenderContext& context) const;

    TBladeExtent extents[2];
    std::vector<TGrassVertex> vertices;
    std::vector<uint16_t> indices;
    platform::Direct3DVertexBuffer9* vertexBuffer = nullptr;
    platform::Direct3DIndexBuffer9* indexBuffer = nullptr;
    float clock = 0.0f;
    bool colourMapMipmapped = false;
    int maxGrassCount = 200;
    int density = 200;
    float zFar = 1.0f;
    float inverseZFar = 1.0f;
    uint32_t upperColor = 0xFFFFFFFFu;
    float heightVariance = 0.2f;
    float width = 1.0f;
    float height = 1.0f;
    float alphaRef = 0.5f;
    float collapse = 0.5f;
    float windStrength1 = 0.5f;
    float windStrength2 = 0.5f;
};
