/*
 * Reads the tuning of a bone's hit volume and grows the volume from mesh vertices. A volume is
 * reset, fed its vertices one by one and then finished, which settles whether the bone takes part
 * in hit tests. Scale and offset apply as vertices are added, so a change of tuning shows only
 * after a recomputation.
 */
#include "models/skinned/BoneParameters.h"

#include <algorithm>
#include <cmath>

#include "engine/render/DebugDraw.h"
#include "engine/support/XMLAttributes.h"

void TBoneParams::read(const CXMLAttributes& attributes)
{
    boneId = attributes.getInt("id", 0);
    scale = attributes.getPoint("scale");
    offsets = attributes.getPoint("offsets");
    damage = attributes.getFloat("damage", 1.0f);
    enabledByData = attributes.getBool("enabled", true);
    enabled = enabledByData;
}

void TBoneParams::resetVolume(int32_t id)
{
    boneId = id;
    boxMin = TPoint();
    boxMax = TPoint();
    vertexCount = 0;
    radius = 0.0f;
    xMin = 0.0f;
    xMax = 0.0f;
}

void TBoneParams::addVertex(const TPoint& vertex)
{
    const TPoint p(scale.x * vertex.x + offsets.x, scale.y * vertex.y + offsets.y, scale.z * vertex.z + offsets.z);
    // The first vertex sets the bounds outright; growing them from the zeroes of resetVolume would
    // always include the origin.
    if (vertexCount == 0) {
        boxMin = boxMax = p;
        xMin = xMax = p.x;
    } else {
        boxMin = TPoint(std::min(boxMin.x, p.x), std::min(boxMin.y, p.y), std::min(boxMin.z, p.z));
        boxMax = TPoint(std::max(boxMax.x, p.x), std::max(boxMax.y, p.y), std::max(boxMax.z, p.z));
        if (p.x > xMax)
            xMax = p.x;
        else if (p.x < xMin)
            xMin = p.x;
    }
    // Distance from the x axis leaves x out: y 3 and z 4 give 5.
    radius = std::max(radius, std::sqrt(p.y * p.y + p.z * p.z));
    ++vertexCount;
}

void TBoneParams::drawBox(D3DCOLOR colour) const
{
    drawWireBox(boxMin, boxMax, colour);
}
