/*
 * Supplies the neutral defaults a shape kind inherits, while collide and clipSegment both fall
 * through to the kind's own pushOut and return its answer.
 */
#include "engine/math/CollisionShape.h"

bool CCollisionShape::isBlocking() const
{
    return false;
}

bool CCollisionShape::findRoute(const TPoint&, const TPoint&, TCollisionHit&) const
{
    return false;
}

bool CCollisionShape::collide(CSpatialElem& element)
{
    return pushOut(element);
}

bool CCollisionShape::clipSegment(CSpatialElem& element)
{
    return pushOut(element);
}

float CCollisionShape::getHeightAt(const TPoint&) const
{
    return 0.0f;
}

void CCollisionShape::renderDebug(TRenderContext&)
{
}

bool CCollisionShape::findFreePosition(const CSpatialElem*, const TPoint&, float, TPoint&) const
{
    // Reports the asked point as free and leaves `out` unwritten, so a caller must not read it
    // after true.
    return true;
}

int CCollisionShape::getId() const
{
    return -2;
}

void CCollisionShape::setId(int)
{
}

bool CCollisionShape::isDamaging() const
{
    return false;
}

TPoint CCollisionShape::getSurfaceNormal(const TPoint&) const
{
    return TPoint(0.0f, 1.0f, 0.0f);
}
