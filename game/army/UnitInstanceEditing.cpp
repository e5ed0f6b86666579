// A unit as the level editor selects and outlines it among the placed
// objects of the army manager.
#include "engine/render/DebugDraw.h"
#include "game/army/UnitInstance.h"

bool CUnitInstance::isInRegion(const CVolAABBox& region) const
{
    return getBoundingSphere().overlapsBox(region);
}

void CUnitInstance::setCore(CCoreUnit* newCore)
{
    if (newCore)
        setCore(*newCore);
}

void CUnitInstance::drawBoundingBox(TRenderContext&, D3DCOLOR colour) const
{
    const CVolSphere& sphere = getBoundingSphere();
    const TPoint reach(sphere.radius, sphere.radius, sphere.radius);
    drawWireBox(sphere.position - reach, sphere.position + reach, colour);
}
