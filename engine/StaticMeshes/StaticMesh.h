#pragma once
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tarnwick/FVFBuffer.h"
#include "Tarnwick/IndexBuffer.h"
#include "engine/math/NamedObject.h"
#include "engine/math/Matrix.h"
#include "engine/math/Point.h"
#include "platform/Direct3DTypes.h"

class CollisionableMesh;
class CTexture;
struct TIMeshBody;
struct TRenderContext;

// Position, diffuse colour (always white), the texture's and the lightmap's
// coordinates: XYZ | DIFFUSE | TEX2, 32 bytes.
struct TMeshVertex {
    static constexpr DWORD FVF = 0x242;
    TPoint position;
    D3DCOLOR diffuse = 0xFFFFFFFF;
    float u = 0.0f, v = 0.0f;
    float u2 = 0.0f, v2 = 0.0f;
};

// A normal for the second stream of the distortion shaders: NORMAL, 12 bytes.
struct TMeshNormal {
    static constexpr DWORD FVF = 0x10;
    TPoint normal;
};

static_assert(sizeof(TMeshVertex) == 32 && sizeof(TMeshNormal) == 12, "the device reads these with their strides");

// One drawn strip of the body's index list.
struct TSubMesh {
    int firstIndex = 0;
    int indicesCount = 0;
    int facesCount = 0;
    int material = 0;
};

struct TNamedPoint {
    TPoint position;
    TPoint direction;
};

// An obstacle outline in mesh coordinates.
struct TMeshOutline {
    std::vector<TPoint> points;
    bool blocking = false;
    bool botLimiter = false;
};

// One static mesh definition (a "core"), read from one IMesh file: its
// geometry in device buffers, submeshes, textures, numbered lightmaps,
// levels of detail, named points, obstacle outlines and collision triangles,
// and the switches the static meshes document sets. Instances point to a
// core; the manager owns it.
//
// Drawing is always beginRender, renderLOD (or renderSubMeshes), endRender,
// with the placed object's world matrix on the engine's matrix stack.
class StaticMesh : public CNamedObject {
public:
    // Effect types: 0 none (level-of-detail cores), 1 Normal, 2 BlackAndWhite,
    // 3 the distortion shaders.
    enum EEffect { kNoEffect = 0, kNormal = 1, kBlackAndWhite = 2, kDistortion = 3 };

    StaticMesh();
    ~StaticMesh() override;
    StaticMesh(const StaticMesh&) = delete;
    StaticMesh& operator=(const StaticMesh&) = delete;

    // Reads the file once; false (with the reason logged) when it is missing
    // or is not a sound IMesh file. A device-less context keeps the geometry
    // in system memory only.
    bool load(const std::string& path, TRenderContext& context);
    bool isReady() const { return _ready; }
    void unload();

    // Effect by name ("Normal", "BlackAndWhite", "Distortion", ...); an
    // unknown name is reported and changes nothing.
    void setEffect(const std::string& name);
    // Every name setEffect knows.
    static std::vector<std::string> getEffectNames();
    int getEffectType() const { return effectType; }
    bool isDistortion() const { return effectType == kDistortion; }
    bool isBlackAndWhite() const { return blackAndWhite; }
    const std::string& getEffectName() const { return effectName; }

    CTexture* loadMeshTexture(const std::string& name, bool quiet);
    bool hasLightmap(int index) const;
    int getLightmapCount() const { return int(_lightMaps.size()); }
    const TNamedPoint* getNamedPoint(const std::string& name) const;
    const std::map<std::string, TNamedPoint>& getNamedPoints() const { return _namedPoints; }
    // The textures, then the lightmaps.
    std::vector<CTexture*> getTextures() const;
    const std::vector<CTexture*>& getMaterialTextures() const { return textures; }
    std::string getStatistics() const;
    void writeElement(std::ostream& stream) const;

    void releaseDeviceObjects();
    bool restoreDeviceObjects(TRenderContext& context);

    // Drawing. The colour reaches the texture stages through the texture
    // factor, or through the vertices' diffuse colour (D3DTA_DIFFUSE) when
    // they carry it.
    void beginRender(TRenderContext& context, D3DCOLOR colour, CTexture* lightmapOverride, int lightmapIndex,
                     DWORD colourSource = D3DTA_TFACTOR);
    void renderLOD(TRenderContext& context, float lod);
    void renderSubMeshes(TRenderContext& context);
    void drawSubMesh(TRenderContext& context, int index);
    void setMaterialTexture(int index, int stage);
    void endRender(TRenderContext& context);
    void drawNormals(TRenderContext& context, float length);
    void drawOutlines(TRenderContext& context);
    // Which core renderLOD draws: -1 this one, k the level of detail k.
    int selectLOD(float lod) const;

    // Paths and switches.
    const std::string& getFileName() const { return file; }
    const std::string& getCategoryKey() const { return categoryKey; }
    const std::string& getCategory() const { return category; }
    bool isExternallyManaged() const { return externallyManaged; }
    void setExternallyManaged(bool value) { externallyManaged = value; }
    bool use_alpha_test = false;
    bool use_alpha_blend = false;
    bool adopt_terrain_slope = false;
    bool adopt_terrain_light = true;

    // Geometry for instances, the batched drawing and the props made from a mesh.
    int getVertexCount() const { return vertices.getVertexCount(); }
    // The vertices in system memory; null without vertices.
    const TMeshVertex* getVertexList() const;
    const std::vector<TSubMesh>& getSubMeshes() const { return _subMeshes; }
    // The strips of every submesh, in system memory; null without indices.
    const uint16_t* getIndexList() const { return indices.getIndices(); }
    int getLODCount() const { return lodCount; }
    StaticMesh* getLOD(int index) const { return _lods[size_t(index)].get(); }
    const std::vector<TMeshOutline>& getOutlines() const { return outlines; }
    // The triangles rays and segments are tested against; null without them.
    CollisionableMesh* getCollisionMesh() const { return _collisionableMesh.get(); }
    const float* getTransformA() const { return transformA; }
    const float* getTransformB() const { return transformB; }
    bool hasNormals() const { return !_normalBuffer.empty(); }
    bool hasDeviceBuffers() const { return vertices.hasDeviceBuffer() && indices.hasDeviceBuffer(); }
    // The submesh's strip as a triangle list with the strip's own vertex
    // order (odd triangles swap their first two corners), so the triangles
    // face and rasterise as the strip's do; empty triangles are left out.
    std::vector<uint32_t> triangleList(const TSubMesh& subMesh) const;
    // The vertices placed by `world`, each carrying `colour`, into `target`
    // (getVertexCount() of them): what batches draw without a world matrix.
    void placeVertices(const TMatrix& world, D3DCOLOR colour, TMeshVertex* target) const;

    // The folders searched for textures, in order; a folder is added once.
    static void addMeshTexturePath(const std::string& folder);
    static const std::vector<std::string>& getMeshTexturePaths();
    static void clearMeshTexturePaths();

private:
    bool readBody(const TIMeshBody& body, TRenderContext& context);
    void buildSubMeshes(const TIMeshBody& body);
    void loadTextures(const TIMeshBody& body);
    void setCategories(const std::string& path);
    void recreateVertexBuffer(TRenderContext* context);
    void chooseLightmap(CTexture* lightmapOverride, int lightmapIndex, CTexture*& lightmap, bool& fromIndex) const;
    void setShaderConstants(TRenderContext& context, D3DCOLOR colour);
    TRenderContext* deviceContext() const;
    void unbindFromDevice();

    bool _ready = false;
    std::string file;
    std::string categoryKey;
    std::string category;
    std::vector<std::unique_ptr<StaticMesh>> _lods;
    int lodCount = 0;
    FVFBuffer<TMeshVertex> vertices;
    std::vector<TPoint> _normalBuffer;
    FVFBuffer<TMeshNormal> normals;
    IndexBuffer indices;
    int totalIndexCount = 0;
    std::vector<TSubMesh> _subMeshes;
    std::vector<CTexture*> textures;
    std::vector<CTexture*> _lightMaps;
    float transformA[12];
    float transformB[12];
    bool externallyManaged = false;
    std::vector<TMeshOutline> outlines;
    std::map<std::string, TNamedPoint> _namedPoints;
    bool blackAndWhite = false;
    std::unique_ptr<CollisionableMesh> _collisionableMesh;
    int effectType = kNoEffect;
    std::string effectName;
    TRenderContext* renderContext = nullptr;
};
