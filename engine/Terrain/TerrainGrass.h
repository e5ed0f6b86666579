#pragma once
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/Terrain/GrassPatch.h"
#include "engine/render/TGAImage.h"
#include "engine/render/Texture.h"

class CTerrain;
class CXMLAttributes;
struct TRenderContext;

// The grass over the terrain around the camera: the level's "grass" settings
// and the patch of blades they shape. The engine owns one for the life of the
// program.
//
// The density map (8 bits per pixel) is addressed as the terrain's maps are;
// cells beyond a smaller map get no grass, and a map that cannot be used (not
// 8 bits, smaller than 2 x 2) leaves the level without grass.
class CTerrainGrass : public CTextureRef {
public:
    static constexpr int MAX_RADIUS = 64;

    // Reads a "grass" element: the density map, the blade texture, the
    // settings, then scatters the blades. Attributes left out take their
    // defaults.
    void readElement(const std::string& name, const CXMLAttributes& attributes);
    // The "grass" element of the current settings, attributes in name order.
    void writeElement(std::ostream& stream) const;
    // Level unload: the map, the blades and the texture go; the settings of
    // the next level start afresh.
    void clear();
    // The blades on the cells around the camera's cell; nothing without a
    // density map or blades.
    void render(TRenderContext& context, const CTerrain& terrain);
    // Grass on one cell, unless the cell's box is out of view.
    void drawCell(TRenderContext& context, const TPoint corners[4], float amount);
    void releaseDeviceObjects() { patch.releaseDeviceObjects(); }
    void restoreDeviceObjects(TRenderContext&) {}
    // The density (0..1) of the cell (column d, row e); 0 beyond the map.
    float getCellAmount(int d, int e) const;
    const CTGAImage* getDensityMap() const { return densityMap.get(); }

    bool isEnabled() const { return enabled; }
    CGrassPatch& getPatch() { return patch; }
    // Cells around the camera's cell that get grass, in each direction.
    int getRadius() const { return radius; }
    void setRadius(int value) { radius = value; }
    const std::string& getMapName() const { return mapName; }
    const std::string& getTextureName() const { return textureName; }

private:
    struct TGrassCell {
        float distance;
        int column;
        int row;
    };

    void gatherCells(const TRenderContext& context, const CTerrain& terrain);
    void loadDensityMap();
    void loadTexture();
    // The part of each half of the blade picture that holds blades, for the
    // patch's quads.
    void findBladeExtents();

    CGrassPatch patch;
    std::unique_ptr<CTGAImage> densityMap;
    // The cells drawn this frame, kept for their storage.
    std::vector<TGrassCell> cells;
    float terrainWidth = 0.0f;
    int radius = 0;
    bool enabled = false;
    std::string mapName;
    std::string textureName;
};
