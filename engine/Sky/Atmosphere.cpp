/*
 * Holds the light, fog and colour settings and converts them to and from one XML element. Reading
 * and writing use the same attribute names, so a written element can be read back; a new setting
 * has to be added to both.
 */
#include "engine/Sky/Atmosphere.h"

#include <ostream>

#include "engine/support/XMLAttributes.h"

namespace {

const TColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The direction's unit vector; a zero vector stays zero.
TPoint normalized(TPoint direction)
{
    direction.normalize();
    return direction;
}

} // namespace

CAtmosphere::CAtmosphere() : sunDirection(normalized(TPoint(1.0f, -1.0f, 100.0f))) {}

void CAtmosphere::readElement(const CXMLAttributes& attributes)
{
    // Stored at unit length, so dot products with it depend on the angle and not on the size
    // written in the level.
    sunDirection = normalized(attributes.getPoint("sunDirection"));
    sunAmbient = attributes.getColor("sunAmbient");
    sunDiffuse = attributes.getColor("sunDiffuse");
    fogDensity = attributes.getFloat("fog_density", 0.001f);
    fogColor = attributes.getColor("fog_color", kWhite);
    glareColor = attributes.getColor("glare_color", kWhite);
    glareActive = attributes.getBool("activate_glare", false);
    modelsFilterColor = attributes.getColor("models_filter_color", kWhite);
    // Falls back to the sun's colour, so sunDiffuse must already have been read.
    billboardsColor = attributes.getColor("billboards_color", sunDiffuse);
}

void CAtmosphere::writeElement(std::ostream& stream) const
{
    CXMLAttributes attributes;
    attributes.setPoint("sunDirection", sunDirection);
    attributes.setColor("sunAmbient", sunAmbient);
    attributes.setColor("sunDiffuse", sunDiffuse);
    attributes.setFloat("fog_density", fogDensity);
    attributes.setColor("fog_color", fogColor);
    attributes.setColor("glare_color", glareColor);
    attributes.setBool("activate_glare", glareActive);
    attributes.setColor("models_filter_color", modelsFilterColor);
    attributes.setColor("billboards_color", billboardsColor);
    attributes.writeEmptyTag(stream, "atmosphere");
}

float CAtmosphere::getDistanceFactor(const TPoint& point) const
{
    // Measured from the origin, not from the camera: a point 100 units out gives 5.
    return 0.05f * point.length();
}
