#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tarnwick/FVFBuffer.h"
#include "Tarnwick/IndexBuffer.h"
#include "engine/StaticMeshes/RayCollider.h"
#include "engine/StaticMeshes/TriangleTree.h"
#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/Matrix.h"
#include "engine/math/Point.h"
#include "platform/Direct3DVertexFormat.h"

struct TRenderContext;

// A vertex of the debug copy of a collision mesh: position and colour.
struct TDebugVertex {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    TPoint position;
    D3DCOLOR colour = 0xFFFFFFFF;
};
static_assert(sizeof(TDebugVertex) == 16, "the device reads debug vertices with a 16-byte stride");

// A triangle mesh prepared for exact segment queries: static mesh cores
// build one from the collision triangles of their mesh files, tree cores from
// their trunks. Placed objects reach it through a `CollisionableMeshInstance`.
// Every query of the program goes through one shared ray collider, created
// with the engine's device objects, which hits triangles from both sides.
class CollisionableMesh {
public:
    CollisionableMesh() = default;
    CollisionableMesh(const CollisionableMesh&) = delete;
    CollisionableMesh& operator=(const CollisionableMesh&) = delete;
    virtual ~CollisionableMesh();

    static void createRayCollider();
    static void destroyRayCollider();
    static bool hasRayCollider() { return rayCollider != nullptr; }

    // Three indices per triangle into `vertices`. Once per mesh; false, with
    // a warning, for a list that is not whole triangles or that names a
    // vertex beyond the array. The debug buffers are made on the context's
    // device when there is one.
    bool build(const std::vector<uint16_t>& triangles, const std::vector<TPoint>& vertices, TRenderContext& context);
    bool isBuilt() const { return model != nullptr; }

    // Whether the segment from `start` to `end` (world) touches a triangle of
    // the mesh placed as world = matrix(scale x mesh point). With `hitPoint`
    // the closest touch point, in the world.
    bool intersectRay(const TPoint& start, const TPoint& end, const TMatrix& matrix, const TMatrix& inverseMatrix,
                      float scale, TPoint* hitPoint = nullptr) const;

    void getTriangles(std::vector<uint16_t>& triangles, std::vector<TPoint>& vertices) const;
    const TMeshInterface& getMeshInterface() const { return *meshInterface; }
    int getTriangleCount() const { return meshInterface ? meshInterface->getTriangleCount() : 0; }

    // The mesh in white, both sides, under the current world transform.
    void renderDebug(TRenderContext& context);
    void releaseDeviceObjects();
    void restoreDeviceObjects(TRenderContext& context);

private:
    static CRayCollider* rayCollider;

    std::unique_ptr<CTriangleTree> model;
    std::unique_ptr<TMeshInterface> meshInterface;
    FVFBuffer<TDebugVertex> debugVertices;
    IndexBuffer debugIndices;
};

// A collision mesh placed in the world with a matrix and a uniform scale; a
// shape of the collision grid that clips a moving element's last step
// against the triangles. The mesh is shared, not owned.
class CollisionableMeshInstance : public CCollisionShape {
public:
    // Identity placement, scale 1, the box from the mesh.
    explicit CollisionableMeshInstance(CollisionableMesh* core);
    // The given placement, with the given world box instead of the mesh's.
    CollisionableMeshInstance(CollisionableMesh* core, const TMatrix& matrix, float scale, const CVolAABBox& box);

    // Stores the placement and its inverse and grows the world box by every
    // vertex of the mesh placed in the world.
    void setTransform(const TMatrix& matrix, float scale);

    bool containsPoint(const TPoint& point, float radius) const override;
    bool pushOut(CSpatialElem& element) override;
    // A step that touches the mesh ends where it first touches.
    bool clipSegment(CSpatialElem& element) override;
    void getBox(CVolAABBox& box) const override { box = worldBox; }
    void renderDebug(TRenderContext& context) override;
    const std::string& getName() const override;
    int getId() const override { return id; }
    void setId(int value) override { id = value; }
    int getShapeKind() const override { return COLLISION_SHAPE_MESH; }

    // Whether the world segment touches the placed mesh; see `intersectRay`.
    bool intersectSegment(const TPoint& start, const TPoint& end, TPoint* hitPoint = nullptr) const;
    CollisionableMesh* getCore() const { return core; }
    const TMatrix& getMatrix() const { return matrix; }
    float getScale() const { return scale; }

private:
    void setInverse();

    CollisionableMesh* core = nullptr;
    CVolAABBox worldBox;
    TMatrix matrix = TMatrix::identity();
    TMatrix inverseMatrix = TMatrix::identity();
    float scale = 1.0f;
    int id = -2;
};
