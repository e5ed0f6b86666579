#pragma once
#include <iosfwd>
#include <string>

#include "engine/Terrain/GrassPatch.h"

class CTerrain;
class CXMLAttributes;
struct TRenderContext;

// The grass over the terrain around the camera: the level's "grass" settings
// and the patch of blades they shape. The engine owns one for the life of the
// program.
class CTerrainGrass {
public:
    // Reads a "grass" element; attributes left out take their defaults.
    void readElement(const std::string& name, const CXMLAttributes& attributes);
    // The "grass" element of the current settings, attributes in name order.
    void writeElement(std::ostream& stream) const;
    // Level unload: the settings of the next level start afresh.
    void clear();
    // Blades are drawn once their map and texture are read; until then a
    // level's grass has nothing to draw and no device objects.
    void render(TRenderContext&, const CTerrain&) {}
    void releaseDeviceObjects() {}

    bool isEnabled() const { return enabled; }
    CGrassPatch& getPatch() { return patch; }
    // Cells around the camera's cell that get grass, in each direction.
    int getRadius() const { return radius; }
    void setRadius(int value) { radius = value; }
    const std::string& getMapName() const { return mapName; }
    const std::string& getTextureName() const { return textureName; }

private:
    CGrassPatch patch;
    int radius = 0;
    bool enabled = false;
    std::string mapName;
    std::string textureName;
};
