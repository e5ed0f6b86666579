#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/EditableManager.h"
#include "engine/math/Point.h"
#include "engine/support/XMLAttributes.h"

class CAtmosphere;
class CCoreTree;
class CTexture;
class CTreeInstance;
class ForestBillboards;
struct TRenderContext;

// The level's trees: the tree definitions ("cores", read from "tree_def"
// elements) and the placed trees ("instances", read from "tree" elements
// grouped under the terrain's blocks). Drawn per block: full trees, trees
// culled one by one, or billboards only, as the terrain marked each block.
class CForest : public CEditableManager {
public:
    struct TBlockRun {
        int32_t first = 0;
        int32_t count = 0;
    };
    // The wind's four sway matrices fill registers 54..69.
    static constexpr int kWindMatrices = 4;

    CForest();
    ~CForest() override;
    CForest(const CForest&) = delete;
    CForest& operator=(const CForest&) = delete;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

    void clear() override;
    bool load(const std::string& file) override;
    void save(const std::string& file) override;
    VInstances instancesInRegion(const CVolAABBox& region) const override;
    VInstances instancesOfCore(const std::string& coreName) const override;
    VInstances getInstances() const override;
    CSpatialElem* pick(const TPoint& start, const TPoint& delta) const override;
    void render(TRenderContext& context) override;
    void drawBoundingBoxes(TRenderContext& context, const VInstances& list, D3DCOLOR colour) override;
    bool canOffsetY() const override { return true; }
    bool canClone() const override { return true; }
    CSpatialElem* createInstance(const std::string& coreName, const TPoint& position) override;
    bool addInstance(CSpatialElem* instance) override;
    void removeInstances(const VInstances& list) override;
    void setCoreOfInstances(const std::string& coreName, const VInstances& list) override;
    void removeCore(const std::string& name) override;
    bool hasCore(const std::string& name) const override { return findCore(name) != nullptr; }
    std::vector<std::string> getCoreNames() const override;
    // (name, category) of every core.
    VCoreFiles getCoreFiles() const override;
    void removeUnusedCores() override;
    // Removes the cores of a category.
    void removeCoresOfFile(const std::string& category) override;
    void deleteInstances() override;

    // The trees of one definition, in list order.
    std::vector<CTreeInstance*> getInstancesOfCore(const std::string& name) const;
    const std::vector<CTreeInstance*>& getTreeInstances() const { return instances; }
    const std::vector<CCoreTree*>& getCores() const { return cores; }
    CCoreTree* findCore(const std::string& name) const;
    CCoreTree* createCore(const std::string& name, const std::string& category, const std::string& sptFile,
                          const std::string& leafTexture, int clones, float size, float variance,
                          float collisionFactor);
    bool computeCore(CCoreTree* core);
    void prepare(TRenderContext& context, const CAtmosphere& atmosphere);
    void releaseDeviceObjects();
    void restoreDeviceObjects(TRenderContext& context);
    // Bakes every core's billboard images into the atlas and gives every tree
    // its billboard.
    void createBillboards();
    // The element's height offset that sinks it to the lowest ground around it.
    static void sinkIntoTerrain(CSpatialElem& element);

    const std::string& getDataPath() const { return dataPath; }
    float getNearLodLimit() const { return nearLodLimit; }
    float getFarLodLimit() const { return farLodLimit; }
    const std::vector<TBlockRun>& getBlocks() const { return blocks; }
    ForestBillboards* getBillboards() const { return billboards.get(); }
    CTexture* getAtlas() const { return atlas.get(); }
    // Draws every tree, whatever the terrain marked (the level editor).
    void setDrawWholeForest(bool value) { wholeForest = value; }
    void setWindDisabled(bool value) { windDisabled = value; }
    float getWindTime() const { return windTime; }
    // The trees the last frame drew in 3D, in drawing order.
    const std::vector<CTreeInstance*>& getTreesDrawnIn3D() const { return culled; }

    float windStrength = 0.3f;
    float zCull = 0.0f;

private:
    void readTree(const CXMLAttributes& attributes);
    void writeUnshownCores(std::ostream& out) const;
    size_t countUnshownCores() const;
    void beginRender(TRenderContext& context);
    void endRender(TRenderContext& context);
    void renderVisibleBlocks(TRenderContext& context);
    void renderRun(TRenderContext& context, int first, int count, int mode);
    void drawNearestFirst(TRenderContext& context);
    void drawInstances(TRenderContext& context, const std::vector<CTreeInstance*>& list);
    void updateWind(TRenderContext& context);
    void destroyBillboards();

    std::vector<CTreeInstance*> instances;
    std::vector<CCoreTree*> cores;
    // What was read but cannot be shown (trees of a kind that is not defined
    // or whose model did not load, definitions refused or whose model did not
    // load), as read: save writes them back, so a level keeps them.
    std::vector<CXMLAttributes> unshownTrees;
    std::vector<CXMLAttributes> unshownCores;
    std::string dataPath;
    float windTime = 0.0f;
    float windPhase = 0.0f;
    bool windDisabled = false;
    bool wholeForest = false;
    float nearLodLimit = 5.0f;
    float farLodLimit = 500.0f;
    int currentBlock = 0;
    bool blockValid = false;
    std::vector<TBlockRun> blocks;
    std::vector<CTreeInstance*> culled;
    std::unique_ptr<ForestBillboards> billboards;
    std::unique_ptr<CTexture> atlas;
    TRenderContext* renderContext = nullptr;
};
