#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Tarnwick/FVFBuffer.h"
#include "Tarnwick/IndexBuffer.h"
#include "engine/Trees/TreeModel.h"
#include "engine/math/BoundingVol.h"
#include "engine/render/ShaderRegistry.h"
#include "platform/Direct3DVertexFormat.h"

class CTexture;
class CTreeInstance;
class CollisionableMesh;
struct TRenderContext;

// A branch vertex: position, colour, texture coordinates, then
// the wind matrix register (matrix index x 4) and the wind weight.
struct TBranchVertex {
    static constexpr DWORD FVF = 0x242;
    float x, y, z;
    uint32_t colour;
    float u, v;
    float windRegister;
    float windWeight;
};
static_assert(sizeof(TBranchVertex) == 32, "branch vertices are 32 bytes");

// One corner of a leaf card: the card's centre, colour, texture coordinates,
// wind register and weight, the corner register ((card + 1) x 4 + corner)
// and the size adjustment of the buffer's leaf LOD. A frond's corner is its
// place with a size adjustment of 0, so no card corner moves it.
struct TLeafVertex {
    static constexpr DWORD FVF = 0x342;
    float x, y, z;
    uint32_t colour;
    float u, v;
    float windRegister;
    float windWeight;
    float cornerRegister;
    float sizeAdjustment;
};
static_assert(sizeof(TLeafVertex) == 40, "leaf vertices are 40 bytes");

// What the cores drew for the debug panel: trees examined, billboards, and per
// level of detail the instances and triangles of branches, fronds and leaves.
struct TTreeRenderStatistics {
    int trees = 0;
    int billboards = 0;
    std::vector<int> branchInstances, branchTriangles;
    std::vector<int> frondInstances, frondTriangles;
    std::vector<int> leafInstances, leafTriangles;
};

// One tree definition of the forest: its tree model computed once, turned
// into device buffers for branches and leaves (fronds travel in the leaf
// buffers, ahead of the leaves, and are drawn in the leaves' draw calls with
// the leaf texture and the same wind), given a collision mesh, and
// multiplied into clones that give the forest variety. The forest hands each
// placed tree the core or one of its clones through `nextClone`.
class CCoreTree {
public:
    static constexpr int kInstanceRegister = 52;
    static constexpr int kLeafTableRegister = 4;
    static const char* const kBranchShader;
    static const char* const kLeafShader;

    CCoreTree(const std::string& name, const std::string& category, const std::string& sptFile,
              const std::string& leafTextureFile, int clones, float size, float variance, float collisionFactor);
    virtual ~CCoreTree();
    CCoreTree(const CCoreTree&) = delete;
    CCoreTree& operator=(const CCoreTree&) = delete;

    // Registers the "Branches" and "Leaves" vertex shaders (once, at start-up).
    static void registerShaders();
    // Their files, names and vertex formats.
    static const std::vector<TShaderRegistryEntry>& getShaderEntries();

    void setFiles(const std::string& sptFile, const std::string& leafTextureFile);
    void getFiles(std::string& sptFile, std::string& leafTextureFile) const;
    void setName(const std::string& value);
    const std::string& getName() const { return name; }
    const std::string& getCategory() const { return category; }
    // The definition's values; a change takes effect at the forest's next
    // load of the core.
    void setCategory(const std::string& value) { category = value; }
    int getClonesCount() const { return clonesCount; }
    void setClonesCount(int value) { clonesCount = value < 0 ? 0 : value; }
    float getSize() const { return size; }
    void setSize(float value) { size = value; }
    float getVariance() const { return variance; }
    void setVariance(float value) { variance = value; }
    float getCollisionFactor() const { return collisionFactor; }
    void setCollisionFactor(float value) { collisionFactor = value; }
    bool isLoaded() const { return tree != nullptr; }
    bool getIsClone() const { return isClone; }
    // The core itself, then each clone in turn, then the core again.
    CCoreTree* nextClone();
    const std::vector<CCoreTree*>& getClones() const { return clones; }

    // Reads the tree from the folder (its ".tree" cache when there is one).
    bool load(const std::string& folder, TRenderContext& context);
    void unload();

    float getCollisionRadius() const;
    // Places the tree and answers its level of detail for the camera.
    void computeLodLevel(const TPoint& position, const TPoint& camera, float& lod);
    void setLodLimits(float nearLimit, float farLimit);
    void writeDefinition(std::ostream& stream, const std::string& folder) const;

    void setCurrentInstance(CTreeInstance* instance);
    void beginBranches();
    int renderBranches();
    void beginLeaves();
    // Leaves, and fronds unless `r_forest_fronds` is off, in one draw call.
    int renderLeaves();
    // Adds what the current instance draws.
    void addRenderStatistics(TTreeRenderStatistics& statistics);

    void releaseDeviceObjects();
    void restoreDeviceObjects(TRenderContext& context);

    const CVolAABBox& getBox() const { return box; }
    CTreeModel* getTree() const { return tree.get(); }
    CollisionableMesh* getCollisionMesh() const { return collisionMesh.get(); }
    CTexture* getBranchTexture() const { return branchTexture; }
    CTexture* getLeafTexture() const { return leafTexture; }
    int getBranchLodIndexCount(int lod) const;
    // Frond indices drawn at a frond (leaf) LOD; 0 without fronds.
    int getFrondLodIndexCount(int lod) const;
    // The leaf file the core draws with: the model's composite texture when
    // its name is long enough to be one (".tga" added without an extension),
    // the definition's leaf_texture otherwise.
    static std::string chooseLeafTextureFile(const std::string& composite, const std::string& leafTextureFile);
    // The triangles (a, b, c) of a strip, joints included, as the collision
    // mesh takes them.
    static std::vector<uint16_t> stripToTriangles(const std::vector<uint16_t>& strip);
    // The cache beside a tree file: its base name with ".tree".
    static std::string cachePath(const std::string& folder, const std::string& sptFile);

private:
    bool readTree(const std::string& folder);
    void setUpTree(CTreeModel& model) const;
    void loadTextures(const std::string& folder);
    static TLeafCrop readLeafCrop(const std::string& fileName);
    void buildGeometryCaches(TRenderContext* context);
    void buildCollisionMesh(TRenderContext& context);
    void setInstanceConstants() const;

    CVolAABBox box;
    std::string name;
    std::string category;
    std::string sptFile;
    std::string leafTextureFile;
    float size = 0.0f;
    float variance = 0.0f;
    float collisionFactor = 1.0f;
    std::vector<CCoreTree*> clones;
    int nextCloneIndex = 0;
    bool isClone = false;
    CTexture* branchTexture = nullptr;
    CTexture* leafTexture = nullptr;
    int clonesCount = 0;
    std::unique_ptr<CTreeModel> tree;
    bool hasBranches = false;
    bool hasFronds = false;
    bool hasLeaves = false;
    FVFBuffer<TBranchVertex> branchVertices;
    IndexBuffer branchIndices;
    std::vector<uint16_t> branchLodIndexCounts;
    std::vector<uint16_t> frondLodIndexCounts;
    std::vector<std::unique_ptr<FVFBuffer<TLeafVertex>>> leafBuffers;
    CTreeInstance* currentInstance = nullptr;
    std::unique_ptr<CollisionableMesh> collisionMesh;
    TTreeGeometry geometry;
};
