#include "engine/Terrain/TerrainGrass.h"

#include <cstdio>
#include <ostream>

#include "engine/math/Color.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace {

// upper_color holds " r g b" (0..255 each); the alpha is always opaque.
uint32_t readUpperColor(const CXMLAttributes& attributes)
{
    const std::string text = attributes.getString("upper_color", "");
    int red = 255;
    int green = 255;
    int blue = 255;
    if (!text.empty() && std::sscanf(text.c_str(), " %d %d %d", &red, &green, &blue) != 3)
        logWarning("Grass: upper_color '%s' is not three numbers", text.c_str());
    auto channel = [](int value) { return static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value); };
    return 0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

std::string upperColorText(uint32_t argb)
{
    return std::to_string(argb >> 16 & 0xFF) + " " + std::to_string(argb >> 8 & 0xFF) + " " + std::to_string(argb & 0xFF);
}

} // namespace

void CTerrainGrass::readElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name != "grass") {
        logWarning("Grass: element '%s' is not a grass element", name.c_str());
        return;
    }
    mapName = attributes.getString("map", "");
    textureName = attributes.getString("texture", "");
    radius = attributes.getInt("patches", 3);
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
    enabled = attributes.getBool("enabled", true);
}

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

void CTerrainGrass::clear()
{
    mapName.clear();
    textureName.clear();
}
