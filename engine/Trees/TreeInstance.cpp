/*
 * Ties a placed tree to its shared core and answers collision, level of detail and billboard
 * queries for it. Setting a core copies its trunk radius and builds a collision mesh at the tree's
 * current place, so position and height offset need to be set before the core. The point and route
 * tests treat the trunk as an upright circle in the x-z plane, while segment tests go to the world
 * box or the mesh. The level of detail kept here decides the billboard's fade.
 */
#include "engine/Trees/TreeInstance.h"

#include <cmath>
#include <ostream>

#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/Trees/CoreTree.h"
#include "engine/math/Matrix.h"
#include "engine/render/DebugDraw.h"

namespace {

// Names are returned by reference, so a tree without a core needs a string that outlives the call.
const std::string kNoName;

float horizontalDistance(const TPoint& a, const TPoint& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

} // namespace

// Defined here because the header only forward-declares the mesh type that the unique_ptr has to
// destroy.
CTreeInstance::CTreeInstance() = default;
CTreeInstance::~CTreeInstance() = default;

void CTreeInstance::set_position(const TPoint& p)
{
    CSpatialElem::set_position(p);
    box.position = TPoint(p.x, p.y + heightOffset, p.z);
    billboard.x = p.x;
    billboard.y = p.y + heightOffset;
    billboard.z = p.z;
}

bool CTreeInstance::intersectsSegment(const TPoint& start, const TPoint& delta) const
{
    return box.intersectSegment(start, delta, nullptr, nullptr);
}

const std::string& CTreeInstance::get_core_name() const
{
    return core ? core->getName() : kNoName;
}

bool CTreeInstance::containsPoint(const TPoint& point, float otherRadius) const
{
    // Height is ignored and touching counts as inside.
    return horizontalDistance(point, position) <= otherRadius + radius;
}

TPoint CTreeInstance::awayFrom(const TPoint& point) const
{
    TPoint v(point.x - position.x, 0.0f, point.z - position.z);
    // Directly on the axis there is no direction to normalize, so x is chosen.
    if (v.length() < 1e-6f)
        return TPoint(1.0f, 0.0f, 0.0f);
    v.normalize();
    return v;
}

bool CTreeInstance::pushOut(CSpatialElem& element)
{
    const float other = element.get_radius();
    if (!containsPoint(element.get_position(), other))
        return false;
    const TPoint v = awayFrom(element.get_position());
    // The extra 0.01 keeps the element clear of the inclusive test in containsPoint, which would
    // otherwise report a touch again.
    const float d = other + radius + 0.01f;
    element.setClippedPosition(TPoint(position.x + v.x * d, position.y, position.z + v.z * d));
    return true;
}

bool CTreeInstance::findFreePosition(const CSpatialElem*, const TPoint& point, float otherRadius, TPoint& out) const
{
    // True means the point is already free and out is left untouched; false means out holds the
    // nearest spot at the rim.
    if (!containsPoint(point, otherRadius))
        return true;
    const TPoint v = awayFrom(point);
    const float d = otherRadius + radius;
    out = TPoint(position.x + v.x * d, position.y, position.z + v.z * d);
    return false;
}

bool CTreeInstance::findRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit) const
{
    if (radius <= 0.0f)
        return false;
    TPoint u(to.x - from.x, 0.0f, to.z - from.z);
    const float length = u.length();
    if (length <= 0.0f)
        return false;
    u = u * (1.0f / length);
    const TPoint p(-u.z, 0.0f, u.x);
    const TPoint c(position.x - from.x, 0.0f, position.z - from.z);
    // s is the signed sideways distance of the trunk from the route, t the distance along it. With
    // radius 1, a route from the origin to x = 10 and a tree at (5, 0, 0.6), s is 0.6, t is 5 and
    // the circle is entered at 5 - 0.8 = 4.2.
    const float s = c * p;
    if (std::fabs(s) > radius)
        return false;
    const float t = c * u;
    if (t < 0.0f || t > length)
        return false;
    const float back = t - std::sqrt(radius * radius - s * s);
    hit.point = TPoint(from.x + u.x * back, from.y, from.z + u.z * back);
    // The normal points to the side of the trunk the route already passes on, so the detour is the
    // shorter one; in the example it is -z.
    hit.normal = s > 0.0f ? p * -1.0f : p;
    hit.steeringPoint = position + hit.normal * radius;
    return true;
}

bool CTreeInstance::clipSegment(CSpatialElem& element)
{
    return collisionMesh ? collisionMesh->clipSegment(element) : false;
}

void CTreeInstance::getBox(CVolAABBox& out) const
{
    out = CVolAABBox(TPoint(position.x - radius, position.y, position.z - radius),
                     TPoint(position.x + radius, position.y + radius, position.z + radius));
}

void CTreeInstance::renderDebug(TRenderContext&)
{
    if (radius > 0.0f)
        drawCircle(TPoint(position.x, position.y + 0.5f, position.z), radius, 1, 0xFFFF0000u);
}

void CTreeInstance::setCore(CCoreTree* value)
{
    core = value;
    // Radius 0 stands for no trunk: findRoute and renderDebug then skip the tree.
    radius = core && core->isLoaded() ? core->getCollisionRadius() : 0.0f;
    radiusSquared = radius * radius;
    collisionMesh.reset();
    if (core && core->getCollisionMesh()) {
        TMatrix placement;
        placement.setTranslation(TPoint(position.x, position.y + heightOffset, position.z));
        CVolAABBox local = core->getBox();
        local.position = TPoint(position.x, position.y + heightOffset, position.z);
        collisionMesh = std::make_unique<CollisionableMeshInstance>(core->getCollisionMesh(), placement, 1.0f, local);
    }
}

void CTreeInstance::updateBox()
{
    box.reset();
    if (!core)
        return;
    box.addPoint(core->getBox().min);
    box.addPoint(core->getBox().max);
}

void CTreeInstance::setLight(int r, int g, int b)
{
    // Each channel keeps its low 8 bits, so 256 becomes 0; (255, 128, 0) gives 0xFFFF8000.
    colour = 0xFF000000u | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
}

void CTreeInstance::updateLod(const TPoint& camera)
{
    if (core && core->isLoaded())
        core->computeLodLevel(TPoint(position.x, position.y + heightOffset, position.z), camera, lodLevel);
}

bool CTreeInstance::isBillboardVisible()
{
    // Uses the level left by updateLod or setLodLevel, so that has to be current first.
    if (!core || !core->getTree())
        return false;
    const int fade = core->getTree()->getBillboardFade(lodLevel);
    if (fade <= 0)
        return false;
    billboard.alpha = float(fade) * (1.0f / 255.0f);
    return true;
}

void CTreeInstance::writeElement(std::ostream& stream) const
{
    // The position goes out without the height offset, which has its own attribute.
    stream << "\t\t<tree type=\"" << get_core_name() << "\" position=\"" << position << "\" offset=\"" << heightOffset
           << "\" />\n";
}
