/*
 * Reads a forest from XML, places its trees on the terrain, answers queries and edits on them, and
 * writes the XML back. Parsing turns each tree_def into a core and each tree into an instance that
 * points at that core or one of its clones, while blocks records the run of instances belonging to
 * each terrain block. The forest owns both lists and deletes instances ahead of the cores they
 * use. Definitions and trees that could not be made are kept as raw attributes, so a save still
 * writes them. The terrain has to be loaded before load, which sizes the block table from it.
 */
#include "engine/Trees/Forest.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Trees/CoreTree.h"
#include "engine/Trees/ForestBillboards.h"
#include "engine/Trees/TreeInstance.h"
#include "engine/app/RenderContext.h"
#include "engine/render/Texture.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace {

// Beyond these a forest file is damaged, not large.
constexpr int kMaxReservedCores = 4096;
// This and the core limit cap just the memory reserved up front; a file with more entries still
// loads, since the vectors grow as they fill.
constexpr int kMaxReservedInstances = 1 << 20;
constexpr int kMaxClones = 16;
constexpr float kMaxTreeSize = 1000.0f;

// Null covers three cases: no engine, no terrain, or a terrain that is not valid. Callers
// therefore need a single test before using it.
CTerrain* loadedTerrain()
{
    CEngine* engine = CEngine::instance();
    CTerrain* terrain = engine ? engine->getTerrain() : nullptr;
    return terrain && terrain->isValid() ? terrain : nullptr;
}

void reportProgress(int done, int total)
{
    if (CEngine* engine = CEngine::instance())
        engine->reportProgress(done, total);
}

} // namespace

CForest::CForest() = default;

CForest::~CForest()
{
    // Done here rather than left to the members, because the vectors hold raw pointers and would
    // not delete what they point at.
    clear();
}

// Handles an opening tag. The forest tag has to come first, because the cores are loaded from
// dataPath and take the LOD limits read there.
void CForest::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "forest") {
        dataPath = attributes.getString("data_path", "");
        if (dataPath.empty())
            dataPath = ".";
        // Folder names are appended straight to this, so it has to end in a slash: "data/forest"
        // becomes "data/forest/", and an absent path becomes "./".
        dataPath += "/";
        nearLodLimit = attributes.getFloat("near_lod_limit", 5.0f);
        farLodLimit = attributes.getFloat("far_lod_limit", 200.0f);
        zCull = attributes.getFloat("zcull_distance", 300.0f);
        // The clamp comes before the cast: a negative count turned into size_t would ask for an
        // enormous reserve. The capacity obtained here later serves as the total for progress
        // reports.
        cores.reserve(size_t(std::clamp(attributes.getInt("cores_count", 1), 0, kMaxReservedCores)));
        instances.reserve(size_t(std::clamp(attributes.getInt("instances_count", 0), 0, kMaxReservedInstances)));
    } else if (name == "tree_def") {
        const CCoreTree* made =
            createCore(attributes.getString("name", ""), attributes.getString("category", ""),
                       attributes.getString("spt_file", ""), attributes.getString("leaf_texture", ""),
                       attributes.getInt("clones", 0), attributes.getFloat("size", 1.0f),
                       attributes.getFloat("variance", 0.0f), attributes.getFloat("collision_factor", 1.0f));
        // A definition that was refused or failed to load keeps its attributes, so that save can
        // write it back.
        if (!made)
            unshownCores.push_back(attributes);
        reportProgress(int(cores.size()), int(cores.capacity()));
    } else if (name == "block") {
        currentBlock = attributes.getInt("id", 0);
        // The sign is tested first, since a negative id cast to size_t would be a huge number.
        // With no terrain blocks is empty and no id is valid.
        blockValid = currentBlock >= 0 && size_t(currentBlock) < blocks.size();
        if (!blockValid)
            logWarning("Forest: block id %d is not a block of the terrain (0..%d); its trees are left out",
                       currentBlock, int(blocks.size()) - 1);
        else if (blocks[size_t(currentBlock)].count > 0) {
            // A block's trees must be one unbroken run in instances, and a second element would
            // start a new run elsewhere. The test is on count, so a first element that produced no
            // trees does not bar a second one.
            logWarning("Forest: block %d is given twice; the trees of its second element are left out", currentBlock);
            blockValid = false;
        } else
            blocks[size_t(currentBlock)].first = int32_t(instances.size());
    } else if (name == "tree") {
        // Without a terrain there are no blocks to index, so trees are read whatever their block
        // id.
        if (blocks.empty() || blockValid)
            readTree(attributes);
    } else if (name == "atmosphere") {
        CEngine* engine = CEngine::instance();
        if (engine && engine->getAtmosphere())
            engine->getAtmosphere()->readElement(attributes);
    }
}

// Makes one tree, or keeps its attributes for save when createInstance returns null because the
// core is undefined or not loaded.
void CForest::readTree(const CXMLAttributes& attributes)
{
    if (instances.empty())
        if (CEngine* engine = CEngine::instance())
            engine->reportProgressStep("Loading Trees...");
    CSpatialElem* made = createInstance(attributes.getString("type", ""), attributes.getPoint("position"));
    if (made)
        made->setHeightOffset(attributes.getFloat("offset", 0.0f));
    else
        unshownTrees.push_back(attributes);
    if (instances.size() % 8 == 0)
        reportProgress(int(instances.size()), int(instances.capacity()));
}

void CForest::endElement(const std::string& name)
{
    // Closes the run opened at the start tag: with first at 120 and 135 instances now, count
    // becomes 15. Trees that could not be made add nothing to it.
    if (name == "block" && blockValid)
        blocks[size_t(currentBlock)].count = int32_t(instances.size()) - blocks[size_t(currentBlock)].first;
    else if (name == "forest") {
        if (CTerrain* terrain = loadedTerrain())
            terrain->setTreeCullDistance(zCull);
        createBillboards();
        reportProgress(1, 1);
    }
}

// Empties the forest but leaves dataPath, the LOD limits and zCull as they were. Instances go
// before cores because they hold pointers to them.
void CForest::clear()
{
    destroyBillboards();
    for (CTreeInstance* instance : instances)
        delete instance;
    instances.clear();
    for (CCoreTree* core : cores)
        delete core;
    cores.clear();
    unshownTrees.clear();
    unshownCores.clear();
    blocks.clear();
    currentBlock = 0;
    blockValid = false;
}

bool CForest::load(const std::string& file)
{
    // Clearing comes before the path is resolved, so a load that fails leaves the forest without
    // its former contents.
    clear();
    const CTerrain* terrain = loadedTerrain();
    const int numcells = terrain ? terrain->getNumCells() : 0;
    // One empty run per terrain cell, made before parsing because startElement checks block ids
    // against this size: 16 cells a side give ids 0 to 255.
    blocks.assign(size_t(numcells) * size_t(numcells), TBlockRun());
    const std::string path = resolveGameFile(file, "Forest");
    return !path.empty() && parseFile(path);
}

void CForest::save(const std::string& file)
{
    const std::string path = resolveGameFile(file, "Forest");
    if (path.empty()) {
        logWarning("Can't save forest file '%s'", file.c_str());
        return;
    }
    std::ostringstream out;
    // The file lists each block's trees by core; the forest's own order,
    // which the blocks' runs index, stays as it is.
    std::vector<const CTreeInstance*> sorted(instances.begin(), instances.end());
    // A stable sort keeps trees of the same core in forest order, so saving an unchanged forest
    // does not shuffle them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const CTreeInstance* a, const CTreeInstance* b) {
        return a->get_core_name() < b->get_core_name();
    });
    out << "<forest data_path=\"data/forest\" near_lod_limit=\"" << nearLodLimit << "\" far_lod_limit=\""
        << farLodLimit << "\" zcull_distance=\"" << zCull << "\" instances_count=\""
        << instances.size() + unshownTrees.size() << "\" cores_count=\"" << cores.size() + countUnshownCores()
        << "\" >\n";
    for (const CCoreTree* core : cores)
        core->writeDefinition(out, dataPath + core->getName() + "/");
    writeUnshownCores(out);
    out << "\n";
    const CTerrain* terrain = loadedTerrain();
    const int numcells = terrain ? terrain->getNumCells() : 0;
    // At least one block, so that without a terrain every tree is written under block 0.
    const size_t blockCount = size_t(std::max(1, numcells * numcells));
    // A tree off the terrain is kept with the nearest block rather than lost.
    const auto blockOf = [terrain, blockCount](const TPoint& position) {
        const int index = terrain ? terrain->getBlockIndex(position) : 0;
        // With 256 blocks an index of -1 becomes 0 and 300 becomes 255, which keeps the result
        // usable as an index into the per-block lists.
        return size_t(std::clamp(index, 0, int(blockCount) - 1));
    };
    std::vector<std::vector<const CTreeInstance*>> byBlock(blockCount);
    for (const CTreeInstance* instance : sorted)
        byBlock[blockOf(instance->get_position())].push_back(instance);
    std::vector<std::vector<const CXMLAttributes*>> unshownByBlock(blockCount);
    for (const CXMLAttributes& tree : unshownTrees)
        unshownByBlock[blockOf(tree.getPoint("position"))].push_back(&tree);
    for (size_t block = 0; block < blockCount; ++block) {
        if (byBlock[block].empty() && unshownByBlock[block].empty())
            continue;
        out << "\t<block id=\"" << block << "\">\n";
        for (const CTreeInstance* instance : byBlock[block])
            instance->writeElement(out);
        for (const CXMLAttributes* tree : unshownByBlock[block])
            tree->writeEmptyTag(out, "tree");
        out << "\t</block>\n";
    }
    out << "</forest>";
    std::string error;
    // The whole text is built in memory first, so the file is touched just once, with complete
    // contents.
    if (!replaceFileContents(path, out.str(), error))
        logWarning("Can't save forest file '%s': %s", file.c_str(), error.c_str());
}

// A definition read but not made is written back unless a core of its name
// was made since.
size_t CForest::countUnshownCores() const
{
    // Applies the same test as writeUnshownCores, so that cores_count agrees with the number of
    // tree_def tags written.
    return size_t(std::count_if(unshownCores.begin(), unshownCores.end(), [this](const CXMLAttributes& core) {
        return !findCore(core.getString("name", ""));
    }));
}

void CForest::writeUnshownCores(std::ostream& out) const
{
    for (const CXMLAttributes& core : unshownCores)
        if (!findCore(core.getString("name", "")))
            core.writeEmptyTag(out, "tree_def");
}

CEditableManager::VInstances CForest::instancesInRegion(const CVolAABBox& region) const
{
    VInstances found;
    for (CTreeInstance* instance : instances)
        if (instance->getWorldBox().overlapsXZ(region))
            found.push_back(instance);
    return found;
}

CEditableManager::VInstances CForest::instancesOfCore(const std::string& coreName) const
{
    const std::vector<CTreeInstance*> trees = getInstancesOfCore(coreName);
    return VInstances(trees.begin(), trees.end());
}

std::vector<CTreeInstance*> CForest::getInstancesOfCore(const std::string& name) const
{
    std::vector<CTreeInstance*> found;
    for (CTreeInstance* instance : instances)
        if (instance->get_core_name() == name)
            found.push_back(instance);
    return found;
}

CEditableManager::VInstances CForest::getInstances() const
{
    return VInstances(instances.begin(), instances.end());
}

// Returns the first hit in forest order, which need not be the one nearest to start.
CSpatialElem* CForest::pick(const TPoint& start, const TPoint& delta) const
{
    for (CTreeInstance* instance : instances)
        if (instance->intersectsSegment(start, delta))
            return instance;
    return nullptr;
}

// Places a new tree that the forest owns; the returned pointer is for further setting up, not for
// deleting. Null means the core is unknown or has no tree model loaded.
CSpatialElem* CForest::createInstance(const std::string& coreName, const TPoint& position)
{
    CCoreTree* core = findCore(coreName);
    if (!core) {
        logWarning("CCoreTree named %s is not defined!", coreName.c_str());
        return nullptr;
    }
    if (!core->isLoaded())
        return nullptr;
    CTreeInstance* instance = new CTreeInstance();
    // Without a terrain the tree stays at the given position and is fully lit, at 255.
    TPoint point = position;
    int grey = 255;
    if (const CTerrain* terrain = loadedTerrain()) {
        point = terrain->getGroundPoint(position);
        grey = terrain->getLightAt(position);
    }
    instance->setLight(grey, grey, grey);
    instance->set_position(point);
    instance->setCore(core->nextClone());
    // The box is updated last, once both the position and the core are set.
    instance->updateBox();
    addInstance(instance);
    return instance;
}

// On true the forest takes ownership and will delete the element, so the same one must not be
// added twice. On false the caller keeps it.
bool CForest::addInstance(CSpatialElem* element)
{
    CTreeInstance* instance = dynamic_cast<CTreeInstance*>(element);
    if (!instance)
        return false;
    instances.push_back(instance);
    return true;
}

// Takes trees out without deleting them, so ownership passes to the caller. Elements the forest
// does not hold are skipped.
void CForest::removeInstances(const VInstances& list)
{
    for (CSpatialElem* element : list) {
        const auto found = std::find(instances.begin(), instances.end(), element);
        if (found != instances.end())
            instances.erase(found);
    }
}

// Gives each listed tree the core itself, not one of its clones. An unknown core name changes
// nothing, and elements that are not trees are passed over.
void CForest::setCoreOfInstances(const std::string& coreName, const VInstances& list)
{
    CCoreTree* core = findCore(coreName);
    if (!core)
        return;
    for (CSpatialElem* element : list)
        if (CTreeInstance* instance = dynamic_cast<CTreeInstance*>(element))
            instance->setCore(core);
}

// Deletes the trees of this name first, then the cores, so that no tree outlives its core. The
// name must not refer to a string inside a core, because the loop goes on comparing it after
// deleting one; the callers here pass copies.
void CForest::removeCore(const std::string& name)
{
    std::vector<CTreeInstance*> kept;
    for (CTreeInstance* instance : instances) {
        if (instance->get_core_name() == name)
            delete instance;
        else
            kept.push_back(instance);
    }
    instances.swap(kept);
    for (auto it = cores.begin(); it != cores.end();) {
        if ((*it)->getName() == name) {
            delete *it;
            it = cores.erase(it);
        } else
            ++it;
    }
}

std::vector<std::string> CForest::getCoreNames() const
{
    std::vector<std::string> names;
    for (const CCoreTree* core : cores)
        names.push_back(core->getName());
    return names;
}

CEditableManager::VCoreFiles CForest::getCoreFiles() const
{
    VCoreFiles descriptions;
    for (const CCoreTree* core : cores)
        descriptions.emplace_back(core->getName(), core->getCategory());
    return descriptions;
}

void CForest::removeUnusedCores()
{
    // Starts from all core names and strikes out those in use. With cores oak, pine and fir and
    // trees of oak and fir, pine is left over and removed. Later trees of a core already struck
    // out find nothing to erase.
    std::vector<std::string> names = getCoreNames();
    for (const CTreeInstance* instance : instances) {
        const auto found = std::find(names.begin(), names.end(), instance->get_core_name());
        if (found != names.end())
            names.erase(found);
    }
    for (const std::string& name : names)
        removeCore(name);
}

void CForest::removeCoresOfFile(const std::string& category)
{
    // Names are collected first because removeCore erases from cores, which would invalidate a
    // loop running over it.
    std::vector<std::string> names;
    for (const CCoreTree* core : cores)
        if (core->getCategory() == category)
            names.push_back(core->getName());
    for (const std::string& name : names)
        removeCore(name);
}

void CForest::deleteInstances()
{
    for (CTreeInstance* instance : instances)
        delete instance;
    instances.clear();
    // Dropped as well, or the next save would write these trees back into a forest meant to have
    // none. Cores and unmade definitions stay.
    unshownTrees.clear();
}

// Searches the cores alone; clones are not in this list and are reached through their core. With
// equal names the first one made wins.
CCoreTree* CForest::findCore(const std::string& name) const
{
    for (CCoreTree* core : cores)
        if (core->getName() == name)
            return core;
    return nullptr;
}

CCoreTree* CForest::createCore(const std::string& name, const std::string& category, const std::string& sptFile,
                               const std::string& leafTexture, int clones, float size, float variance,
                               float collisionFactor)
{
    // The size tests are written as negated comparisons so that NaN is refused too: NaN <= 1000 is
    // false, and its negation true. Negative sizes pass down to -1000.
    if (clones < 0 || clones > kMaxClones || !(std::fabs(size) <= kMaxTreeSize) ||
        !(std::fabs(variance) <= kMaxTreeSize) || !std::isfinite(collisionFactor)) {
        logWarning("Forest: tree '%s' refused: clones %d, size %g or variance %g out of range", name.c_str(), clones,
                   double(size), double(variance));
        return nullptr;
    }
    // The core's files lie in a folder named after it: the name must not
    // lead elsewhere.
    if (!isSafeRelativePath(name)) {
        logWarning("Forest: tree name '%s' refused", name.c_str());
        return nullptr;
    }
    CCoreTree* core = new CCoreTree(name, category, sptFile, leafTexture, clones, size, variance, collisionFactor);
    // The core joins the list after it has loaded, so a failed one can be deleted without leaving
    // a pointer behind.
    if (!computeCore(core)) {
        delete core;
        return nullptr;
    }
    cores.push_back(core);
    return core;
}

// Loads or reloads a core and deals it out again to the trees that carry its name. These are found
// by name, so it also works for a core not yet in the list.
bool CForest::computeCore(CCoreTree* core)
{
    const std::vector<CTreeInstance*> users = getInstancesOfCore(core->getName());
    core->unload();
    CEngine* engine = CEngine::instance();
    // Prefers the context given to prepare, then the engine's; with neither, load gets the
    // default-constructed one below.
    TRenderContext* context = renderContext ? renderContext : engine ? engine->getRenderContext() : nullptr;
    TRenderContext fallback;
    if (!core->load(dataPath + core->getName() + "/", context ? *context : fallback)) {
        core->unload();
        return false;
    }
    core->setLodLimits(nearLodLimit, farLodLimit);
    // Each clone has limits of its own, and a tree may be drawn through any of them, so setting
    // the core alone would not be enough.
    for (CCoreTree* clone : core->getClones())
        clone->setLodLimits(nearLodLimit, farLodLimit);
    for (CTreeInstance* instance : users) {
        // Unloading and loading may replace the clones, so each tree gets a fresh pointer, spread
        // over the core and its clones, and then a box to match.
        instance->setCore(core->nextClone());
        instance->updateBox();
    }
    return true;
}

void CForest::prepare(TRenderContext& context, const CAtmosphere&)
{
    clear();
    // Kept as a pointer and used by later calls to computeCore, so the context must outlive that
    // use.
    renderContext = &context;
}

// Frees device resources while cores and instances stay in memory, so restoreDeviceObjects can
// rebuild without reading the forest file again.
void CForest::releaseDeviceObjects()
{
    for (CCoreTree* core : cores)
        core->releaseDeviceObjects();
    atlas.reset();
}

void CForest::restoreDeviceObjects(TRenderContext& context)
{
    for (CCoreTree* core : cores)
        core->restoreDeviceObjects(context);
    // Comes after the cores are restored, and makes up for the atlas dropped on release.
    createBillboards();
}

// Lowers an element on sloping ground so that its edge does not hang in the air. It samples the
// terrain height at the centre and at twelve points, 30 degrees apart, on a circle of the
// element's radius.
void CForest::sinkIntoTerrain(CSpatialElem& element)
{
    CEngine* engine = CEngine::instance();
    if (!engine)
        return;
    const TPoint p = element.get_position();
    const float r = element.get_radius();
    const float h0 = engine->getTerrainHeight(p);
    float lowest = h0;
    for (int k = 0; k < 12; ++k) {
        const float angle = float(k) * 3.14159265f / 6.0f;
        lowest = std::min(lowest, engine->getTerrainHeight(TPoint(p.x + r * std::cos(angle), p.y, p.z + r * std::sin(angle))));
    }
    // The search starts from the centre height, so the offset is zero or negative: a centre at 10
    // and a lowest point at 8.5 give -1.5. On level ground it is 0.
    element.setHeightOffset(lowest - h0);
}
