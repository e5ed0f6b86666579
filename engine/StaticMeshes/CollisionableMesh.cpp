/*
 * Tests world segments against placed triangle meshes and stops a moving element where its last
 * step first touches one. A mesh holds its triangles, a tree built over them and a white debug
 * copy; an instance adds matrix, scale, inverse and world box and passes its queries down to the
 * mesh. Segments are carried into mesh space, so one tree serves differently placed instances
 * unchanged. The shared collider must exist and the mesh must be built before a query; otherwise
 * the query answers false.
 */
#include "engine/StaticMeshes/CollisionableMesh.h"

#include "Tarnwick/Assertion.h"
#include "engine/app/RenderContext.h"
#include "engine/math/SpatialElem.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"

// The queries of every mesh overwrite this collider's settings and then read its result back, so
// two queries must not run at the same time.
CRayCollider* CollisionableMesh::rayCollider = nullptr;

CollisionableMesh::~CollisionableMesh() = default;

void CollisionableMesh::createRayCollider()
{
    if (!checkAssertion(rayCollider == nullptr, "CollisionableMesh", "rayCollider == NULL"))
        return;
    rayCollider = new CRayCollider();
    rayCollider->setCulling(false);
}

void CollisionableMesh::destroyRayCollider()
{
    // Setting the pointer to null lets a later create pass its assertion and makes a second
    // destroy harmless.
    delete rayCollider;
    rayCollider = nullptr;
}

bool CollisionableMesh::build(const std::vector<uint16_t>& triangles, const std::vector<TPoint>& vertices,
                              TRenderContext& context)
{
    if (!checkAssertion(model == nullptr, "CollisionableMesh", "model == NULL"))
        return false;
    // An empty list is refused as well. This check and the index check come before anything is
    // stored, so a refused mesh stays unbuilt and can be given another list.
    if (triangles.empty() || triangles.size() % 3 != 0) {
        logWarning("CollisionableMesh: %d collision indices do not make whole triangles", int(triangles.size()));
        return false;
    }
    for (uint16_t index : triangles) {
        if (index >= vertices.size()) {
            logWarning("CollisionableMesh: collision index %d beyond %d vertices", int(index), int(vertices.size()));
            return false;
        }
    }
    // The triangle data is filled first because the tree is built from it. A non-null tree is what
    // marks the mesh as built.
    meshInterface = std::make_unique<TMeshInterface>();
    meshInterface->triangles.assign(triangles.begin(), triangles.end());
    meshInterface->vertices = vertices;
    model = std::make_unique<CTriangleTree>();
    model->build(*meshInterface);

    uint16_t* indices = debugIndices.resize(int(triangles.size()));
    std::copy(triangles.begin(), triangles.end(), indices);
    TDebugVertex* debug = debugVertices.create(int(vertices.size()));
    for (size_t i = 0; i < vertices.size(); ++i) {
        debug[i].position = vertices[i];
        debug[i].colour = 0xFFFFFFFF;
    }
    // Without a device this returns at once and the build still succeeds; the device buffers can
    // be restored later.
    restoreDeviceObjects(context);
    return true;
}

bool CollisionableMesh::intersectRay(const TPoint& start, const TPoint& end, const TMatrix& matrix,
                                     const TMatrix& inverseMatrix, float scale, TPoint* hitPoint) const
{
    if (!checkAssertion(model != nullptr, "CollisionableMesh", "model != NULL") ||
        !checkAssertion(rayCollider != nullptr, "CollisionableMesh", "rayCollider != NULL") ||
        !checkAssertion(scale > 0.0f, "CollisionableMesh", "scale > 0"))
        return false;
    // Undoes the placement in reverse order, matrix first and scale second. With scale 2 and a
    // shift of 10 along x, mesh x = 1 stands at world x = 12; going back, 12 - 10 = 2 and 2 / 2 =
    // 1.
    const TPoint origin = start.transformed(inverseMatrix) * (1.0f / scale);
    const TPoint target = end.transformed(inverseMatrix) * (1.0f / scale);
    TPoint direction = target - origin;
    const float length = direction.length();
    direction.normalize();

    std::vector<TCollisionFace> faces;
    // The limit is the segment's length in mesh units, so that triangles beyond `end` do not
    // count.
    rayCollider->setMaxDistance(length);
    rayCollider->setClosestHit(true);
    rayCollider->setDestination(hitPoint ? &faces : nullptr);
    rayCollider->collide(origin, direction, *model);
    // `faces` is local to this call, so the shared collider must not keep its address.
    rayCollider->setDestination(nullptr);
    const bool contact = rayCollider->getContactStatus();
    if (contact && hitPoint && checkAssertion(faces.size() == 1, "CollisionableMesh", "faces.size() == 1")) {
        TPoint q0, q1, q2;
        meshInterface->getTriangle(int(faces[0].faceIndex), q0, q1, q2);
        // The hit is given as weights of the triangle's corners: u = 0.25 and v = 0.5 take a
        // quarter of q0, a quarter of q1 and half of q2. The point is then scaled and placed like
        // a vertex.
        const TPoint local = q0 + (q1 - q0) * faces[0].u + (q2 - q0) * faces[0].v;
        *hitPoint = (local * scale).transformed(matrix);
    }
    return contact;
}

void CollisionableMesh::getTriangles(std::vector<uint16_t>& triangles, std::vector<TPoint>& vertices) const
{
    triangles.clear();
    vertices.clear();
    if (!meshInterface)
        return;
    triangles.reserve(meshInterface->triangles.size());
    // Narrowing loses nothing, since `build` took these indices from 16-bit values.
    for (uint32_t index : meshInterface->triangles)
        triangles.push_back(uint16_t(index));
    vertices = meshInterface->vertices;
}

void CollisionableMesh::renderDebug(TRenderContext& context)
{
    if (!context.device || !debugVertices.hasDeviceBuffer() || !debugIndices.hasDeviceBuffer())
        return;
    disableCulling();
    context.device->SetTexture(0, nullptr);
    debugIndices.setIndices(context.device);
    debugVertices.drawIndexedList(context.device, 0, getTriangleCount());
    restoreFaceCulling();
}

void CollisionableMesh::releaseDeviceObjects()
{
    debugVertices.release();
    debugIndices.release();
}

void CollisionableMesh::restoreDeviceObjects(TRenderContext& context)
{
    if (!context.device || !meshInterface)
        return;
    debugVertices.restore(context);
    debugIndices.restore(context);
}

CollisionableMeshInstance::CollisionableMeshInstance(CollisionableMesh* mesh) : core(mesh)
{
    checkAssertion(core != nullptr, "CollisionableMeshInstance", "core != NULL");
    setTransform(TMatrix::identity(), 1.0f);
}

// The caller's box is kept as given and only the inverse is worked out here. A later
// `setTransform` replaces that box with one grown from the vertices.
CollisionableMeshInstance::CollisionableMeshInstance(CollisionableMesh* mesh, const TMatrix& placement,
                                                     float scaleFactor, const CVolAABBox& box)
    : core(mesh), worldBox(box), matrix(placement), scale(scaleFactor)
{
    checkAssertion(core != nullptr, "CollisionableMeshInstance", "core != NULL");
    setInverse();
}

void CollisionableMeshInstance::setInverse()
{
    if (!matrix.getInverse(inverseMatrix)) {
        logWarning("CollisionableMeshInstance: the placement cannot be inverted; the mesh stays at the origin");
        inverseMatrix = TMatrix::identity();
    }
}

void CollisionableMeshInstance::setTransform(const TMatrix& placement, float scaleFactor)
{
    matrix = placement;
    scale = scaleFactor;
    setInverse();
    worldBox.reset();
    // With an unbuilt mesh the box stays reset, so the mesh should be built before it is placed,
    // or placed again afterwards.
    if (!core || !core->isBuilt())
        return;
    for (const TPoint& vertex : core->getMeshInterface().vertices)
        worldBox.addPoint((vertex * scale).transformed(matrix));
}

// The mesh is treated as a surface without an inside: neither this nor `pushOut` reacts, and
// elements are stopped by `clipSegment` alone.
bool CollisionableMeshInstance::containsPoint(const TPoint&, float) const
{
    return false;
}

bool CollisionableMeshInstance::pushOut(CSpatialElem&)
{
    return false;
}

bool CollisionableMeshInstance::intersectSegment(const TPoint& start, const TPoint& end, TPoint* hitPoint) const
{
    if (!checkAssertion(core != nullptr, "CollisionableMeshInstance", "core != NULL"))
        return false;
    return core->intersectRay(start, end, matrix, inverseMatrix, scale, hitPoint);
}

bool CollisionableMeshInstance::clipSegment(CSpatialElem& element)
{
    TPoint hit;
    // The element must already have been moved, as the step tested runs from its previous position
    // to its current one.
    if (!intersectSegment(element.getPreviousPosition(), element.get_position(), &hit))
        return false;
    element.setClippedPosition(hit);
    return true;
}

void CollisionableMeshInstance::renderDebug(TRenderContext& context)
{
    if (!core || !context.matrixStack)
        return;
    // Push and pop keep this placement from affecting whatever is drawn next.
    context.matrixStack->push();
    context.matrixStack->multMatrixLocal(matrix);
    context.matrixStack->scale(scale);
    core->renderDebug(context);
    context.matrixStack->pop();
}

const std::string& CollisionableMeshInstance::getName() const
{
    static const std::string name = "CollisionableMeshInstance";
    return name;
}
