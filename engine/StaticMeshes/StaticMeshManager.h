#pragma once
#include <array>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/GenericManager.h"
#include "engine/StaticMeshes/MeshBatch.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMesh.h"

class CTerrain;
struct TRenderContext;

// The level's static scenery: mesh cores (one per IMesh file, found by name)
// and the instances that static meshes documents place. Several documents
// may be read into one manager (the base document, then the level's).
//
// Document:
//   <StaticMeshes count="N" external_managed="false">
//     <StaticMesh type="house" fileName="data/staticmeshes/village/house.IMesh"
//                 use_alpha_test="false" use_alpha_blend="false" adopt_terrain_slope="false"
//                 adopt_terrain_light="true" effect_type="Normal"/>
//     <MeshInstance type="house" name="house2" position="10 0 4" yaw="1.57" .../>
//     <include path="village/"/>          every IMesh file of data/staticmeshes/village/
//   </StaticMeshes>
//
// Cores read while `external_managed` is set were loaded for other purposes
// than the level: they are not written, not listed by name and their
// instances are never picked.
//
// Instances are kept in three render groups derived from their cores: 0
// opaque, 1 blended or black-and-white, 2 distortion. The engine's scene pass
// draws group 0, the playing state the other two. A change to the instance
// list through this interface marks the groups out of date; they are built
// again when next drawn or asked for, so a document of many instances builds
// them once, and a frame never rebuilds them unless something changed. Group 0's
// instances of plain cores are drawn in batches, one per core, unless a debug
// view (edges, normals, helpers) asks for each instance's own drawing.
class StaticMeshManager : public GenericManager<StaticMesh, CMeshInstance> {
public:
    static constexpr int kGroups = 3;
    using VMeshInstances = std::vector<CMeshInstance*>;

    StaticMeshManager() = default;
    ~StaticMeshManager() override;

    // Keeps the context every load and draw uses and adds the shared
    // texture folders.
    bool init(TRenderContext& context);
    // The core of that name and file, loading it when new; null (with the
    // reason logged) when the file cannot be loaded or name and file clash
    // with a core already loaded. Flags apply only to a core made here, but
    // a core loaded for other purposes that a level's document lists (not
    // `external`) becomes the level's own.
    StaticMesh* loadMesh(const std::string& folder, const std::string& fileTitle, const std::string& coreName,
                         bool useAlphaTest, bool external);
    // A stand-alone instance the caller owns; null (with a warning) when no
    // ready core has that name.
    CMeshInstance* createMeshInstance(const std::string& coreName);
    StaticMesh* getCore(const std::string& coreName) const { return findCore(coreName); }
    // The core read from the file a document's "fileName" names; null when none.
    const StaticMesh* findCoreOfFile(const std::string& fileName) const;
    // The sky asks for its mesh by name.
    bool hasMesh(const std::string& coreName) const { return hasCore(coreName); }

    // Puts every instance on the ground and in the terrain's light. The world
    // transforms follow at each instance's next transform update.
    void adoptTerrainLight(const CTerrain& terrain);
    void renderGroup(TRenderContext& context, int index);
    void renderList(TRenderContext& context, const VMeshInstances& list);
    const VMeshInstances& getGroup(int index);
    const std::vector<std::unique_ptr<CMeshBatch>>& getBatches();
    // 1: the level's cores; 0: the externally managed ones. Every instance goes.
    void unloadMeshes(int which);
    // Back to the shared texture folders alone, once no core is left: the
    // next level searches its own folders in the order a program that starts
    // with it would, whatever levels this one played before.
    static void resetTextureFolders();
    // After a core's effect or blending changed: the groups are built again
    // when next used.
    void rebuildGroups() { groupsOutOfDate = true; }
    // Device loss: every core's buffers.
    void release();
    void restore(TRenderContext& context);

    void writeDocument(std::ostream& stream) const;
    // (name, category) of each level core.
    std::vector<std::pair<std::string, std::string>> getCoreDescriptions() const;
    void removeCoresOfCategory(const std::string& category);

    // Document reading.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

    // Editing interface.
    void clear() override;
    bool load(const std::string& file) override;
    void save(const std::string& file) override;
    VInstances instancesInRegion(const CVolAABBox& region) const override;
    CSpatialElem* pick(const TPoint& start, const TPoint& delta) const override;
    void render(TRenderContext& context) override;
    void drawInstanceBoxes(TRenderContext& context, const VMeshInstances& list, D3DCOLOR colour);
    bool canRotateX() const override { return true; }
    bool canRotateY() const override { return true; }
    bool canRotateZ() const override { return true; }
    bool canScaleUniform() const override { return true; }
    bool canRename() const override { return true; }
    bool canFlipX() const override { return true; }
    bool canFlipZ() const override { return true; }
    bool canOffsetY() const override { return true; }
    bool canClone() const override { return true; }
    CSpatialElem* createInstance(const std::string& coreName, const TPoint& position) override;
    // addInstance (inherited) leaves the groups as they are until the next
    // change that marks them out of date.
    void removeInstances(const VInstances& list) override;
    void setCoreOfInstances(const std::string& coreName, const VInstances& list) override;
    void removeCore(const std::string& name) override;
    std::vector<std::string> getCoreNames() const override;
    VCoreFiles getCoreFiles() const override;
    void removeUnusedCores() override;
    void deleteInstances() override;

    int getCoreCount() const { return int(cores.size()); }
    int getInstanceCount() const { return int(instances.size()); }

private:
    static void addSharedTextureFolders();
    void readStaticMesh(const CXMLAttributes& attributes);
    void readMeshInstance(const CXMLAttributes& attributes);
    void includeFolder(const std::string& path);

    TRenderContext* renderContext = nullptr;
    bool externalManaged = false;
    int expectedCount = -1;
    int coresAtDocumentStart = 0;
    void updateGroups();
    void rebuildBatches();

    bool groupsOutOfDate = false;
    std::array<VMeshInstances, kGroups> groups;
    std::vector<std::unique_ptr<CMeshBatch>> batches;
    // Group 0's instances that no batch draws.
    VMeshInstances unbatched;
};
