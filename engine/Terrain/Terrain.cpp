#include "engine/Terrain/Terrain.h"

#include <cmath>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/support/XMLAttributes.h"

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
    settings.bytesPerSample = attributes.getInt("bytespersample", 1);
    settings.nsamples = attributes.getInt("nsamples", 257);
    settings.numcells = attributes.getInt("numcells", 16);
}

void CTerrain::write(std::ostream& stream) const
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

void CTerrain::unload()
{
    valid = false;
}

TPoint CTerrain::getGroundPoint(const TPoint& point) const
{
    return TPoint(point.x, 0.0f, point.z);
}

int CTerrain::getLightAt(const TPoint&) const
{
    return 0;
}

float CTerrain::getSlopeAngle(const TPoint& point, float heading) const
{
    const TPoint ahead(point.x + std::sin(heading), point.y, point.z + std::cos(heading));
    return std::atan2(getGroundPoint(ahead).y - getGroundPoint(point).y, 1.0f);
}

void CTerrain::blendTreeShadows()
{
    CEngine::instance()->reportProgressStep("Blending tree shadows with the terrain...");
}

void CTerrain::uploadColorMap()
{
    CEngine::instance()->reportProgressStep("Loading terrain texture to VRAM...");
}
