// A unit as the level editor selects and outlines it among the placed
// objects of the army manager.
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

void CUnitInstance::drawBoundingBox(TRenderContext& context, D3DCOLOR)
{
    drawBoundingVolume(context);
}
