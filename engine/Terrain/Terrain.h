#pragma once
#include <iosfwd>
#include <string>

#include "engine/math/Point.h"
#include "engine/support/XMLParser.h"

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

// The level's ground. The engine owns one for the life of the program; a
// level's "terrain" element fills in its settings and the next level's
// replaces them.
//
// Height, light and colour maps are not read yet: the terrain stays invalid,
// so every query answers as for a point outside the terrain (flat ground at
// height 0, no light) and the engine's terrain steps are skipped.
class CTerrain : public CXMLParser {
public:
    CTerrain() = default;

    // Reads the settings of a "terrain" element (the element's name plays no
    // part); attributes left out take their defaults.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    // The "terrain" element of the current settings, attributes in name order;
    // bytespersample is not written (it follows from the height file's size).
    void write(std::ostream& stream) const;
    void unload();

    bool isValid() const { return valid; }
    const TTerrainSettings& getSettings() const { return settings; }
    int getNumCells() const { return settings.numcells; }

    // The point with y replaced by the ground height under it.
    TPoint getGroundPoint(const TPoint& point) const;
    // Light 0..255 under the point, never below 64 on the terrain; 0 outside.
    int getLightAt(const TPoint& point) const;
    // Slope in radians met walking one unit from the point along the heading.
    float getSlopeAngle(const TPoint& point, float heading) const;

    // Drawing and device objects: nothing while no maps are loaded.
    void render(TRenderContext&) {}
    void release() {}
    void restore(TRenderContext&) {}
    void loadLightAndColorMaps() {}

    // Baking tree shadows into the colour map: begin, one stamp per tree,
    // blend, then upload the colour map. Without a colour map the stamps
    // have nothing to darken.
    void beginTreeShadows() {}
    void stampTreeShadow(const TPoint&, const unsigned char*, int, int) {}
    void blendTreeShadows();
    void uploadColorMap();

private:
    TTerrainSettings settings;
    bool valid = false;
};
