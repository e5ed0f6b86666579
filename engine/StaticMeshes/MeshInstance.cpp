/*
 * Keeps a placed mesh's position, angles, size and flips, and derives from them the world matrix,
 * world box and collision transform that drawing and queries read. Setters store their value and
 * go through updateTransform, which composes the rotation and hands it to buildWorldMatrix. The
 * core supplies the vertices, outlines, lightmaps and named points, so it has to be set before a
 * name or lightmap can be chosen and before the boxes mean anything. Rendering pushes the world
 * matrix on the context's stack, picks a level of detail by camera distance and leaves the drawing
 * to the core.
 */
#include "engine/StaticMeshes/MeshInstance.h"

#include <algorithm>
#include <cstdlib>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/StaticMeshes/ConcaveShape.h"
#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"
#include "game/waypoints/PolygonShape.h"

namespace {

// The core's name, written but never read back: the manager reads the
// element's `type` itself to find the core.
class CCoreNameRow : public CAttributeRow<CMeshInstance> {
public:
    CCoreNameRow() : CAttributeRow<CMeshInstance>("type") {}
    void write(CXMLAttributes& attributes, const CMeshInstance& object) const override
    {
        writeAttribute(attributes, name, object.get_core_name());
    }
    void read(const CXMLAttributes&, CMeshInstance&) const override {}
};

// Functions here return names by reference, so the empty answer needs an object that outlives the
// call.
const std::string kNoText;

// The name as stored: read by the manager, which names the instance itself.
class CStoredNameRow : public CAttributeRow<CMeshInstance> {
public:
    CStoredNameRow() : CAttributeRow<CMeshInstance>("name") {}
    void write(CXMLAttributes& attributes, const CMeshInstance& object) const override
    {
        writeAttribute(attributes, name, object.getStoredName());
    }
    void read(const CXMLAttributes&, CMeshInstance&) const override {}
};

// Reads a number as a standard input stream does: blanks skipped, an
// optional sign, digits up to the first other character; 0 without digits.
int leadingNumber(const std::string& text)
{
    size_t at = text.find_first_not_of(" \t\n\r\f\v");
    if (at == std::string::npos)
        return 0;
    const std::string rest = text.substr(at);
    char* end = nullptr;
    // strtol stops at the first character that is no digit: "07b" gives 7.
    const long value = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str())
        return 0;
    // A long can be wider than an int, so large numbers are held at the int limits instead of
    // wrapping.
    return int(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

CMeshInstance::CMeshInstance() = default;

CMeshInstance::~CMeshInstance() = default;

void CMeshInstance::registerAttributes(CAttributeTable<CMeshInstance>& table)
{
    table.setElementName("MeshInstance");
    // The third argument of each numeric and flag row is the attribute's default; these match the
    // initial values of the fields.
    table.addRow(std::make_unique<CCoreNameRow>())
        .addFloat("yaw", &CMeshInstance::yawAngle, 0.0f)
        .addFloat("pitch", &CMeshInstance::pitch, 0.0f)
        .addFloat("roll", &CMeshInstance::roll, 0.0f)
        .addFloat("size", &CMeshInstance::size, 1.0f)
        .addFloat("offset", &CMeshInstance::offset, 0.0f)
        .addBool("flip_x", &CMeshInstance::flip_x, false)
        .addBool("flip_z", &CMeshInstance::flip_z, false)
        .addPoint("position", &CMeshInstance::position, TPoint())
        .addRow(std::make_unique<CStoredNameRow>());
}

void CMeshInstance::set_position(const TPoint& p)
{
    // The old position has to be saved before it is overwritten.
    previousPosition = position;
    position = p;
    // The light is sampled at the new position, so this comes after the assignment. It replaces a
    // colour set earlier through setColour.
    colour = terrainLightColour();
    updateTransform();
}

void CMeshInstance::set_rotation(TPoint rotation)
{
    // The vector holds angles by the axis they turn about: pitch about x, yaw about y, roll about
    // z.
    pitch = rotation.x;
    yawAngle = rotation.y;
    roll = rotation.z;
    updateTransform();
}

void CMeshInstance::getRotation(float& outPitch, float& outYaw, float& outRoll) const
{
    outPitch = pitch;
    outYaw = yawAngle;
    outRoll = roll;
}

void CMeshInstance::set_yaw(float value)
{
    yawAngle = value;
    updateTransform();
}

TPoint CMeshInstance::getScale() const
{
    return TPoint(size, size, size);
}

void CMeshInstance::setScale(const TPoint& scale)
{
    // Size is uniform, so x alone is taken and y and z are ignored.
    size = scale.x;
    updateTransform();
}

float CMeshInstance::get_radius() const
{
    return worldBox.getRadius();
}

bool CMeshInstance::intersectsSegment(const TPoint& start, const TPoint& delta) const
{
    if (!_staticMesh || _staticMesh->isExternallyManaged())
        return false;
    // Tests the world box, not the triangles, so a segment can hit here and still pass the mesh
    // itself.
    return worldBox.intersectSegment(start, delta, nullptr, nullptr);
}

void CMeshInstance::setHeightOffset(float value)
{
    offset = value;
    updateTransform();
}

const std::string& CMeshInstance::get_core_name() const
{
    return _staticMesh ? _staticMesh->getName() : kNoText;
}

void CMeshInstance::setFlipX(bool flip)
{
    flip_x = flip;
    updateTransform();
}

void CMeshInstance::setFlipZ(bool flip)
{
    flip_z = flip;
    updateTransform();
}

void CMeshInstance::setName(const std::string& value)
{
    // The core's name is needed below to find the lightmap number, so a name given before the core
    // is refused and the old one stays.
    if (!_staticMesh) {
        logWarning("CMeshInstance: assertion 'getCore( )' failed: '%s' has no core", value.c_str());
        return;
    }
    name = value;
    // An explicit name ends the state in which the instance is stored without one.
    namedAfterCore = false;
    const std::string& coreName = _staticMesh->getName();
    // With core "house", "house03" leaves "03" and picks lightmap 3, while "house" and "house_b"
    // leave no leading digits and pick 0. A name that doesn't begin with the core's name also
    // takes 0.
    if (value.compare(0, coreName.size(), coreName) == 0)
        set_lightmap_index(leadingNumber(value.substr(coreName.size())));
    else
        lightmapIndex = 0;
}

void CMeshInstance::nameAfterCore()
{
    setName(get_core_name());
    // Set after setName, which clears the flag.
    namedAfterCore = true;
}

const std::string& CMeshInstance::getStoredName() const
{
    return namedAfterCore ? kNoText : name;
}

void CMeshInstance::setCore(StaticMesh* core)
{
    // The collision instance was built on the previous core's collision mesh, so it goes before
    // the core changes.
    collisionInstance.reset();
    _staticMesh = core;
    if (!_staticMesh)
        return;
    if (CollisionableMesh* collision = _staticMesh->getCollisionMesh())
        collisionInstance = std::make_unique<CollisionableMeshInstance>(collision);
    // The local box depends on the core's vertices alone and is computed once per core; the world
    // box waits for the next transform update.
    computeLocalBox();
}

bool CMeshInstance::hasObstacleOutlines() const
{
    return _staticMesh && !_staticMesh->getOutlines().empty();
}

bool CMeshInstance::isInRegion(const CVolAABBox& region) const
{
    return worldBox.overlapsXZ(region);
}

void CMeshInstance::computeLocalBox()
{
    localBox.reset();
    // The list is null for a core without vertices, which leaves the box in its reset state.
    const TMeshVertex* vertices = _staticMesh->getVertexList();
    for (int i = 0; vertices && i < _staticMesh->getVertexCount(); ++i)
        localBox.addPoint(vertices[i].position);
}

void CMeshInstance::updateTransform()
{
    // The height offset enters the matrix but not the stored position: position y 10 with offset 2
    // draws at 12, and the position still reads 10.
    const TPoint p(position.x, position.y + offset, position.z);
    // The rotation of the yaw-pitch-roll quaternion: roll about z, then pitch
    // about x, then yaw about y.
    TMatrix rollMatrix, pitchMatrix, yawMatrix;
    rollMatrix.setRotationZ(roll);
    pitchMatrix.setRotationX(pitch);
    yawMatrix.setRotationY(yawAngle);
    TMatrix rotation = rollMatrix * pitchMatrix * yawMatrix;
    CEngine* engine = CEngine::instance();
    // Slope alignment is multiplied on the right, so the mesh is first turned by its own angles
    // and then tilted to the ground. It needs a valid terrain and a core that asks for it.
    if (engine && _staticMesh && _staticMesh->adopt_terrain_slope && engine->getTerrain() && engine->getTerrain()->isValid())
        rotation = rotation * engine->getGroundAlignedMatrix(*this);
    buildWorldMatrix(p, rotation, TPoint(size, size, size), true);
}

void CMeshInstance::buildWorldMatrix(const TPoint& p, const TMatrix& rotation, const TPoint& scale, bool update)
{
    TMatrix scaling;
    // A flip is a negative scale on that axis. It reverses the triangles' winding, which
    // renderWithColor makes up for when choosing the culling.
    scaling.setScaling(TPoint(getFlipX() ? -scale.x : scale.x, scale.y, getFlipZ() ? -scale.z : scale.z));
    TMatrix translation;
    translation.setTranslation(p);
    worldMatrix = scaling * rotation * translation;
    if (!update)
        return;
    // The box is rebuilt from each transformed vertex, which fits a turned mesh closer than
    // turning the local box would. The cost grows with the vertex count, so callers changing
    // several values do better with setTransform.
    worldBox.reset();
    const TMeshVertex* vertices = _staticMesh ? _staticMesh->getVertexList() : nullptr;
    for (int i = 0; vertices && i < _staticMesh->getVertexCount(); ++i)
        worldBox.addPoint(worldMatrix.transformCoord(vertices[i].position));
    // The matrix already contains the size and the flips.
    if (collisionInstance)
        collisionInstance->setTransform(worldMatrix, 1.0f);
}

void CMeshInstance::setPitch(float value)
{
    pitch = value;
    updateTransform();
}

void CMeshInstance::setRoll(float value)
{
    roll = value;
    updateTransform();
}

void CMeshInstance::setSize(float value)
{
    size = value;
    updateTransform();
}

void CMeshInstance::setTransform(const TPoint& point, float newYaw, float newPitch, float newRoll, float newSize)
{
    // The fields are all stored before a single rebuild. Unlike set_position, this leaves the
    // colour and the previous position alone.
    position = point;
    yawAngle = newYaw;
    pitch = newPitch;
    roll = newRoll;
    size = newSize;
    updateTransform();
}

void CMeshInstance::set_lightmap_index(int index)
{
    // Lightmap 0 is accepted without asking the core, since it is also the fallback for cores that
    // have no lightmap.
    if (!_staticMesh)
        return;
    // Negative indices (a name ending in "-3", a script) would break the
    // draw's precondition: they take lightmap 0 like any missing one.
    if (index != 0 && !_staticMesh->hasLightmap(index)) {
        logWarning("StaticMesh '%s' hasn't lightmap in index %d", _staticMesh->getName().c_str(), index);
        index = 0;
    }
    lightmapIndex = index;
}

bool CMeshInstance::get_named_point(const std::string& pointName, TPoint& pointPosition, TPoint& pointDirection) const
{
    const TNamedPoint* point = _staticMesh ? _staticMesh->getNamedPoint(pointName) : nullptr;
    if (!point)
        return false;
    // The world matrix must be up to date: after placeWithoutTransform the point still follows the
    // old place.
    pointPosition = worldMatrix.transformCoord(point->position);
    pointDirection = worldMatrix.transformNormal(point->direction);
    return true;
}

void CMeshInstance::render(TRenderContext& context)
{
    renderWithColor(context, colour, nullptr);
}

float CMeshInstance::computeLOD(float cameraDistance) const
{
    // Falls linearly between the two distances: with the defaults 5 and 10, a camera at 7.5 gives
    // 0.5, at 5 or nearer 1, at 10 or farther 0.
    return std::clamp((farDistance - cameraDistance) / (farDistance - nearDistance), 0.0f, 1.0f);
}

void CMeshInstance::renderWithColor(TRenderContext& context, D3DCOLOR drawColour, CTexture* lightmapOverride)
{
    if (!context.device) {
        logWarning("CMeshInstance: assertion 'renderParams->d3d_device' failed");
        return;
    }
    // The early returns stand before the push, so the stack stays balanced.
    if (!_staticMesh || !_staticMesh->isReady())
        return;
    CMatrixStack* stack = context.matrixStack;
    if (stack) {
        stack->push();
        stack->multMatrixLocal(worldMatrix);
    }
    const TMatrix& top = stack ? *stack->getTop() : worldMatrix;
    // The stack's top can hold a parent placement too, so the distance is measured to where the
    // mesh really appears, not to its own position.
    const TPoint world(top.m[3][0], top.m[3][1], top.m[3][2]);
    const float lod = context.camera ? computeLOD(context.camera->getPosition().distance(world)) : 1.0f;
    if (context.r_mesh_edges)
        _staticMesh->drawOutlines(context);
    // A single flip turns front faces into back faces, so the culling side changes; two flips
    // cancel out. CMeshDrawList::add uses the same rule.
    if (getFlipX() != getFlipZ())
        setCullCW();
    else
        setCullCCW();
    _staticMesh->beginRender(context, drawColour, lightmapOverride, lightmapIndex);
    _staticMesh->renderLOD(context, lod);
    _staticMesh->endRender(context);
    restoreFaceCulling();
    if (context.r_normals)
        _staticMesh->drawNormals(context, 0.25f);
    if (context.r_helpers)
        drawAxes(1.0f);
    // The pop waits until after the normals and axes, which are drawn while the instance's matrix
    // is still on the stack.
    if (stack)
        stack->pop();
}

// Convex and concave shapes are gathered apart because the convex ones alone are linked to each
// other. The shapes are returned as raw pointers, each to be deleted by the caller.
std::vector<CPolygonShape*> CMeshInstance::createObstacleShapes() const
{
    std::vector<CPolygonShape*> convex;
    std::vector<CPolygonShape*> concave;
    if (!_staticMesh)
        return convex;
    for (const TMeshOutline& outline : _staticMesh->getOutlines()) {
        auto polygon = std::make_unique<CPolygonShape>();
        for (const TPoint& point : outline.points)
            polygon->addVertex(worldMatrix.transformCoord(point));
        // A last point on the first closes the outline without a corner of
        // its own, so the corners are counted after adding.
        if (polygon->getEdges().size() < 3)
            continue;
        polygon->setName(name);
        polygon->close(outline.blocking, true);
        polygon->setBotLimiter(outline.botLimiter);
        // A convex polygon is handed over as it is. A concave one serves to build a ConcaveShape
        // and is destroyed at the end of the pass.
        if (polygon->isConvex())
            convex.push_back(polygon.release());
        else
            concave.push_back(new ConcaveShape(*polygon));
    }
    // Visits each pair once: three shapes link as 0-1, 0-2 and 1-2.
    for (size_t i = 0; i < convex.size(); ++i) {
        for (size_t j = i + 1; j < convex.size(); ++j)
            convex[i]->linkEdges(*convex[j]);
    }
    convex.insert(convex.end(), concave.begin(), concave.end());
    return convex;
}

void CMeshInstance::drawBoundingBox(TRenderContext&, D3DCOLOR boxColour)
{
    drawSolidBox(worldBox.worldMin(), worldBox.worldMax(), boxColour);
}

void CMeshInstance::setColour(int red, int green, int blue, int alpha)
{
    // Packed as alpha, red, green, blue from the top byte down, so (255, 128, 0, 255) gives
    // 0xFFFF8000. The masks keep the low byte alone: 256 becomes 0.
    colour = D3DCOLOR((uint32_t(alpha & 0xFF) << 24) | (uint32_t(red & 0xFF) << 16) | (uint32_t(green & 0xFF) << 8) |
                      uint32_t(blue & 0xFF));
}

D3DCOLOR CMeshInstance::terrainLightColour() const
{
    CEngine* engine = CEngine::instance();
    CTerrain* terrain = engine ? engine->getTerrain() : nullptr;
    if (!terrain || !terrain->isValid() || !_staticMesh || !_staticMesh->adopt_terrain_light)
        return 0xFFFFFFFF;
    const int light = std::clamp(terrain->getLightAt(position), 0, 255);
    // Multiplying by 0x010101 copies the light into red, green and blue: 128 gives 0xFF808080, an
    // opaque grey.
    return D3DCOLOR(0xFF000000u + uint32_t(light) * 0x010101u);
}
