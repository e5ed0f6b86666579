/*
 * Builds a level's static meshes from an XML document, owns the cores and their instances, draws
 * them and writes the document back. Parsing drives startElement, which loads cores and makes
 * instances that point to them, so a core has to be there before its instances. Drawing uses lists
 * of raw pointers derived from the instances: three groups chosen by core, the first split again
 * into batches and the rest. Creating or removing instances, or changing their core, marks these
 * lists out of date, and updateGroups rebuilds them when they are next needed. init must come
 * before loading, which needs the render context.
 */
#include "engine/StaticMeshes/StaticMeshManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/WorldBounds.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace {

const char kWho[] = "StaticMeshes";
const char kIncludeFolder[] = "data/staticmeshes/";
// A uniform size outside this is a typing error, not a design.
constexpr float kMinSize = 0.001f;
constexpr float kMaxSize = 1000.0f;

std::string lowerCaseName(std::string text)
{
    // tolower is undefined for negative values, which bytes above 127 give where char is signed;
    // hence the cast.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One file has one name whichever separators a document wrote (the editor
// writes the folder with '\').
std::string meshKey(const std::string& folder, const std::string& fileTitle)
{
    // The parts are simply joined, so the folder must be empty or end in a separator:
    // "Data\StaticMeshes\" and "Rock" become "data/staticmeshes/rock.imesh". The extension is
    // lower-cased too. Cores are looked up by this exact string.
    std::string path = lowerCaseName(folder + fileTitle + ".IMesh");
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The folder of a document's "fileName"; empty for a bare name.
std::string meshFolder(const std::string& fileName)
{
    // getFolderPath may answer a name without a folder with the name itself. Used as a folder,
    // "rock" would then turn into the key "rockrock.imesh".
    return getFolderPath(fileName) == fileName ? std::string() : getFolderPath(fileName);
}

// Finite angles and offset, coordinates inside the levels' range, a size
// that draws something visible.
bool hasSanePlacement(const CMeshInstance& instance)
{
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    instance.getRotation(pitch, yaw, roll);
    const float size = instance.getSize();
    // NaN and infinity fail here, and so do zero and negative sizes, which lie below kMinSize.
    // Both size limits themselves are accepted.
    return isWorldPosition(instance.get_position()) && std::isfinite(pitch) && std::isfinite(yaw) &&
           std::isfinite(roll) && isWorldCoordinate(instance.getHeightOffset()) &&
           std::isfinite(size) && size >= kMinSize && size <= kMaxSize;
}

// Picks the index into groups. Distortion is tested first, so a distortion core with
// use_alpha_blend set still lands in group 2, not in group 1.
int groupOf(const StaticMesh& core)
{
    if (core.getEffectType() == StaticMesh::kDistortion)
        return 2;
    if (core.use_alpha_blend || core.getEffectType() == StaticMesh::kBlackAndWhite)
        return 1;
    return 0;
}

} // namespace

StaticMeshManager::~StaticMeshManager()
{
    // The two calls cover both values of the externally managed flag, so together they empty the
    // list of cores.
    unloadMeshes(0);
    unloadMeshes(1);
}

bool StaticMeshManager::init(TRenderContext& context)
{
    // Only the address is kept, so the context must outlive the loading done through it. loadMesh
    // and load refuse to work while it is null.
    renderContext = &context;
    addSharedTextureFolders();
    return true;
}

void StaticMeshManager::resetTextureFolders()
{
    StaticMesh::clearMeshTexturePaths();
    addSharedTextureFolders();
}

void StaticMeshManager::addSharedTextureFolders()
{
    // Folders are searched in the order they were added, so a texture found in both is taken from
    // Data/Textures/.
    StaticMesh::addMeshTexturePath("Data/Textures/");
    StaticMesh::addMeshTexturePath("Data/StaticMeshes/");
}

// Returns the core for a pair of name and file, reading the file only on the first request. The
// loop keeps the pairing one to one: a known file under a new name, or a known name for another
// file, is refused with a warning and null. Names are compared with case, paths as lower-case
// keys. The pointer is borrowed; it stays valid as more cores are added because the list holds
// unique_ptrs.
StaticMesh* StaticMeshManager::loadMesh(const std::string& folder, const std::string& fileTitle,
                                        const std::string& coreName, bool useAlphaTest, bool external)
{
    if (!renderContext) {
        logWarning("StaticMeshManager: assertion 'renderParams' failed");
        return nullptr;
    }
    const std::string path = meshKey(folder, fileTitle);
    for (const auto& core : cores) {
        const bool sameFile = core->getFileName() == path;
        const bool sameName = core->getName() == coreName;
        if (sameFile && !sameName) {
            logWarning("Can't assign mesh name '%s' with mesh file '%s', The same mesh file has previously assigned to "
                       "name '%s'",
                       coreName.c_str(), path.c_str(), core->getName().c_str());
            return nullptr;
        }
        if (sameName && !sameFile) {
            logWarning("Can't assign mesh name '%s' to file '%s'. It is already assigned to another file '%s'",
                       coreName.c_str(), path.c_str(), core->getFileName().c_str());
            return nullptr;
        }
        if (sameName && sameFile) {
            // A level that lists a core loaded for other purposes manages it
            // from now on: it is written with the level and its instances
            // can be picked.
            if (!external)
                core->setExternallyManaged(false);
            return core.get();
        }
    }
    // The name comes from a document: it may only reach inside the game folder.
    if (resolveGameFile(path, kWho).empty())
        return nullptr;
    auto core = std::make_unique<StaticMesh>();
    // Registered before the load is tried, so a file that then fails to load is registered as
    // well.
    if (CEngine* engine = CEngine::instance(); engine && engine->getUsedFiles())
        engine->getUsedFiles()->registerFile(path);
    core->setName(coreName);
    core->setExternallyManaged(external);
    core->use_alpha_test = useAlphaTest;
    if (!core->load(path, *renderContext) || !core->isReady()) {
        logWarning("Can't load static mesh '%s' from file '%s'", coreName.c_str(), path.c_str());
        return nullptr;
    }
    cores.push_back(std::move(core));
    return cores.back().get();
}

// Unlike createInstance, this does not add the instance to the manager's list: it is in no group
// and is not saved, and the caller owns it. Its core must stay loaded as long as the instance is
// used.
CMeshInstance* StaticMeshManager::createMeshInstance(const std::string& coreName)
{
    StaticMesh* core = findCore(coreName);
    if (!core || !core->isReady()) {
        logWarning("StaticMeshManager: no ready static mesh '%s' to make an instance of", coreName.c_str());
        return nullptr;
    }
    auto* instance = new CMeshInstance();
    instance->setCore(core);
    instance->setName(coreName);
    instance->updateTransform();
    return instance;
}

void StaticMeshManager::adoptTerrainLight(const CTerrain& terrain)
{
    // An invalid terrain answers flat ground at height 0 with no light, so
    // instances still stand on the level's ground plane.
    for (const auto& instance : instances) {
        CMeshInstance& mesh = *instance;
        // The instance is moved to the ground first, so the light below is read at its new
        // position.
        mesh.placeWithoutTransform(terrain.getGroundPoint(mesh.get_position()));
        const TPoint& position = mesh.get_position();
        const StaticMesh* core = mesh.getCore();
        if (terrain.isValid() && core && core->adopt_terrain_light) {
            // Copies the light into red, green and blue under full alpha: 128 gives 0xFF808080.
            // The clamp protects the alpha byte: 256 would give 0x01010100, whose carry wraps the
            // sum to 0x00010100.
            const int light = std::clamp(terrain.getLightAt(position), 0, 255);
            mesh.setColourValue(D3DCOLOR(0xFF000000u + uint32_t(light) * 0x010101u));
        } else {
            mesh.setColourValue(0xFFFFFFFF);
        }
    }
}

const StaticMeshManager::VMeshInstances& StaticMeshManager::getGroup(int index)
{
    // The index is not checked here, unlike in renderGroup, so the caller must keep it below
    // kGroups. The returned list is refilled in place by a later rebuild.
    updateGroups();
    return groups[size_t(index)];
}

const std::vector<std::unique_ptr<CMeshBatch>>& StaticMeshManager::getBatches()
{
    updateGroups();
    return batches;
}

void StaticMeshManager::renderGroup(TRenderContext& context, int index)
{
    if (index < 0 || index >= kGroups)
        return;
    updateGroups();
    // Batches exist for group 0 only. With mesh edges, normals or helpers switched on, that group
    // is also drawn one instance at a time, so each instance's own render runs.
    if (index != 0 || context.r_mesh_edges || context.r_normals || context.r_helpers) {
        renderList(context, groups[size_t(index)]);
        return;
    }
    renderList(context, unbatched);
    for (const auto& batch : batches)
        batch->render(context);
}

void StaticMeshManager::renderList(TRenderContext& context, const VMeshInstances& list)
{
    for (CMeshInstance* instance : list) {
        if (!instance->isEnabled())
            continue;
        // Without a camera nothing is culled and every enabled instance is drawn.
        if (context.camera && !instance->getWorldBox().isInFrustum(context.camera->getFrustum()))
            continue;
        instance->render(context);
    }
}

// Drops the externally managed cores when which is 0 and the level's own cores for any other
// value. All instances go first in both cases, since they point to cores.
void StaticMeshManager::unloadMeshes(int which)
{
    deleteInstances();
    const bool externalCores = which == 0;
    cores.erase(std::remove_if(cores.begin(), cores.end(),
                               [externalCores](const auto& core) { return core->isExternallyManaged() == externalCores; }),
                cores.end());
}

void StaticMeshManager::updateGroups()
{
    if (!groupsOutOfDate)
        return;
    groupsOutOfDate = false;
    for (VMeshInstances& group : groups)
        group.clear();
    for (const auto& instance : instances) {
        // An instance without a core joins no group, which lets rebuildBatches dereference the
        // core of each entry without a test.
        if (const StaticMesh* core = instance->getCore())
            groups[size_t(groupOf(*core))].push_back(instance.get());
    }
    rebuildBatches();
}

void StaticMeshManager::rebuildBatches()
{
    batches.clear();
    unbatched.clear();
    // Collects the batchable instances by core, so that each such core gets exactly one batch. The
    // map is ordered by address, so the order of the batches can differ between runs.
    std::map<StaticMesh*, VMeshInstances> byCore;
    for (CMeshInstance* instance : groups[0]) {
        if (CMeshBatch::canBatch(*instance->getCore()))
            byCore[instance->getCore()].push_back(instance);
        else
            unbatched.push_back(instance);
    }
    for (auto& [core, list] : byCore)
        batches.push_back(std::make_unique<CMeshBatch>(*core, std::move(list)));
}

void StaticMeshManager::release()
{
    for (const auto& batch : batches)
        batch->release();
    for (const auto& core : cores)
        core->releaseDeviceObjects();
}

void StaticMeshManager::restore(TRenderContext& context)
{
    // A failure is logged and the loop goes on, so one bad mesh does not keep the others from
    // being restored.
    for (const auto& core : cores) {
        if (!core->restoreDeviceObjects(context))
            logWarning("StaticMeshManager: the buffers of mesh '%s' could not be made again", core->getName().c_str());
    }
}

void StaticMeshManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "StaticMeshes") {
        // The flag holds for each StaticMesh element up to the closing tag, where endElement
        // resets it. A missing count becomes -1, which turns off the progress reports per mesh.
        externalManaged = attributes.getBool("external_managed", false);
        expectedCount = attributes.getInt("count", -1);
        coresAtDocumentStart = int(cores.size());
    } else if (name == "StaticMesh") {
        readStaticMesh(attributes);
        // Counts only the cores added since the document began: with 40 loaded before and 43 now,
        // a count of 10 reports 3 of 10.
        if (expectedCount > 0 && CEngine::instance())
            CEngine::instance()->reportProgress(int(cores.size()) - coresAtDocumentStart, expectedCount);
    } else if (name == "MeshInstance") {
        readMeshInstance(attributes);
    } else if (name == "include") {
        includeFolder(attributes.getString("path", ""));
    }
}

void StaticMeshManager::endElement(const std::string& name)
{
    if (name != "StaticMeshes")
        return;
    externalManaged = false;
    // Reports completion even if the document had no count or some of its meshes were refused.
    if (CEngine::instance())
        CEngine::instance()->reportProgress(1, 1);
}

const StaticMesh* StaticMeshManager::findCoreOfFile(const std::string& fileName) const
{
    // Goes through the same key as loadMesh, so case and kind of separator do not matter.
    const std::string path = meshKey(meshFolder(fileName), getFileTitle(fileName));
    for (const auto& core : cores)
        if (core->getFileName() == path)
            return core.get();
    return nullptr;
}

void StaticMeshManager::readStaticMesh(const CXMLAttributes& attributes)
{
    const std::string fileName = attributes.getString("fileName", "undefined_filename");
    const std::string type = attributes.getString("type", "undefined_core_name");
    StaticMesh* core = loadMesh(meshFolder(fileName), getFileTitle(fileName), type, attributes.getBool("use_alpha_test", false), externalManaged);
    if (!core) {
        logWarning("StaticMeshManager: assertion 'newStaticMesh' failed: mesh '%s' is left out", type.c_str());
        return;
    }
    // loadMesh may have returned a core that was already loaded; its switches then take the values
    // of this element.
    core->adopt_terrain_slope = attributes.getBool("adopt_terrain_slope", false);
    core->adopt_terrain_light = attributes.getBool("adopt_terrain_light", true);
    std::string effect = attributes.getString("effect_type", "Normal");
    // An attribute that is present but empty also means Normal.
    core->setEffect(effect.empty() ? "Normal" : effect);
    core->use_alpha_blend = attributes.getBool("use_alpha_blend", false);
}

void StaticMeshManager::readMeshInstance(const CXMLAttributes& attributes)
{
    const std::string type = attributes.getString("type", "");
    // createInstance makes nothing but CMeshInstance objects, so the cast holds, and a null result
    // stays null. The instance is already in the manager's list from here on.
    auto* instance = static_cast<CMeshInstance*>(createInstance(type, attributes.getPoint("position")));
    if (!instance)
        return;
    CMeshInstance::readAttributes(attributes, *instance);
    const std::string name = attributes.getString("name", "");
    if (name.empty())
        instance->nameAfterCore();
    else
        instance->setName(name);
    if (!hasSanePlacement(*instance)) {
        logWarning("StaticMeshes: instance '%s' of mesh '%s' has an absurd placement and is left out",
                   instance->getName().c_str(), type.c_str());
        // It has to leave the list before it is deleted, or the manager would keep a dangling
        // pointer.
        removeInstances({instance});
        delete instance;
        return;
    }
    // Done last, once position, rotation, size and the other attributes are all in place.
    instance->updateTransform();
}

void StaticMeshManager::includeFolder(const std::string& path)
{
    const std::string folder = resolveGameFile(kIncludeFolder + path, kWho);
    if (folder.empty())
        return;
    VFileEntries files(VFileEntries::kScanFiles);
    files.addExtension(".imesh");
    files.scanFolder(folder.back() == '/' ? folder : folder + "/", true);
    for (const TFileEntry& entry : files.getEntries()) {
        // The title serves as the core's name too, so of two files with the same title in
        // different folders only the first is loaded; loadMesh refuses the second.
        const std::string title = getFileTitle(entry.filename);
        loadMesh(getFolderPath(entry.filename), title, title, false, false);
    }
}

void StaticMeshManager::clear()
{
    // Instances go before the cores they point to.
    deleteInstances();
    cores.clear();
}

bool StaticMeshManager::load(const std::string& file)
{
    if (!renderContext) {
        logWarning("StaticMeshManager: assertion 'renderParams' failed");
        return false;
    }
    // A level without static meshes has no document: nothing to report.
    if (!fileExists(file))
        return false;
    return parseFile(file);
}

void StaticMeshManager::save(const std::string& file)
{
    // The whole document is built in memory before the file is touched. A failed write is only
    // logged; the caller is not told.
    std::ostringstream document;
    writeDocument(document);
    std::string error;
    if (!replaceFileContents(file, document.str(), error))
        logWarning("Can't save StaticMeshes on file '%s': %s", file.c_str(), error.c_str());
}

void StaticMeshManager::writeDocument(std::ostream& stream) const
{
    int count = 0;
    // Must match the cores written below, because startElement measures progress against it.
    for (const auto& core : cores)
        count += !core->isExternallyManaged();
    stream << "<StaticMeshes count=\"" << count << "\">\n";
    for (const auto& core : cores) {
        if (!core->isExternallyManaged())
            core->writeElement(stream);
    }
    stream << "\n";
    // Written after the cores, because reading an instance looks up its core by name at once.
    for (const auto& instance : instances)
        CMeshInstance::writeElement(stream, *instance);
    stream << "</StaticMeshes>\n";
}

std::vector<std::pair<std::string, std::string>> StaticMeshManager::getCoreDescriptions() const
{
    std::vector<std::pair<std::string, std::string>> descriptions;
    for (const auto& core : cores) {
        if (!core->isExternallyManaged())
            descriptions.emplace_back(core->getName(), core->getCategory());
    }
    return descriptions;
}

void StaticMeshManager::removeCoresOfCategory(const std::string& category)
{
    removeCoresWhere([&category](const auto& core) { return core.getCategory() == category; });
}

CEditableManager::VInstances StaticMeshManager::instancesInRegion(const CVolAABBox& region) const
{
    VInstances selected;
    for (const auto& instance : instances) {
        // Instances of externally managed cores cannot be selected by region.
        if (instance->getCore() && !instance->getCore()->isExternallyManaged() && instance->isInRegion(region))
            selected.push_back(instance.get());
    }
    return selected;
}

CSpatialElem* StaticMeshManager::pick(const TPoint& start, const TPoint& delta) const
{
    for (const auto& instance : instances) {
        // The first hit in list order wins, whatever its distance from the start; null means
        // nothing was hit.
        if (instance->intersectsSegment(start, delta))
            return instance.get();
    }
    return nullptr;
}

void StaticMeshManager::render(TRenderContext& context)
{
    // Draws straight from the instances, without groups or batches, so it does not depend on
    // updateGroups.
    VMeshInstances all;
    for (const auto& instance : instances)
        all.push_back(instance.get());
    renderList(context, all);
    // Gets the full list, so the enabled and frustum tests of renderList do not apply to the
    // boxes.
    if (context.r_bounding_boxes)
        drawInstanceBoxes(context, all, 0xFFFF0000);
}

void StaticMeshManager::drawInstanceBoxes(TRenderContext& context, const VMeshInstances& list, D3DCOLOR colour)
{
    enableAdditiveBlend();
    disableCulling();
    disableZWrite();
    for (CMeshInstance* instance : list)
        instance->drawBoundingBox(context, colour);
    // Undoes the three states set above, so that later drawing does not inherit them.
    enableZWrite();
    disableAlphaBlend();
    restoreFaceCulling();
}

// Makes an instance that the manager owns and returns a borrowed pointer, or null if the core is
// unknown or not ready. The transform is not updated here: readMeshInstance does that after
// setting the remaining attributes.
CSpatialElem* StaticMeshManager::createInstance(const std::string& coreName, const TPoint& position)
{
    StaticMesh* core = findCore(coreName);
    if (!core) {
        logWarning("StaticMesh with coreName '%s' not found!", coreName.c_str());
        return nullptr;
    }
    if (!core->isReady()) {
        logWarning("StaticMeshManager: assertion 'newMeshInstance->getCore( )->isReady( )' failed for '%s'",
                   coreName.c_str());
        return nullptr;
    }
    auto* instance = new CMeshInstance();
    instance->setCore(core);
    instance->set_position(position);
    instance->setName(coreName);
    instances.emplace_back(instance);
    groupsOutOfDate = true;
    return instance;
}

void StaticMeshManager::removeInstances(const VInstances& list)
{
    GenericManager::removeInstances(list);
    // The groups still hold raw pointers to the removed instances, so they must be rebuilt before
    // they are used again.
    groupsOutOfDate = true;
}

void StaticMeshManager::setCoreOfInstances(const std::string& coreName, const VInstances& list)
{
    // Instances without a core could not be drawn, named or written: a name
    // that names no core changes nothing.
    StaticMesh* core = findCore(coreName);
    if (!core) {
        logWarning("StaticMesh with coreName '%s' not found!", coreName.c_str());
        return;
    }
    // Elements are matched by address against the manager's own instances; those it does not hold
    // are ignored.
    for (CSpatialElem* element : list) {
        for (const auto& instance : instances) {
            if (instance.get() == element) {
                instance->setCore(core);
                instance->updateTransform();
            }
        }
    }
    groupsOutOfDate = true;
}

void StaticMeshManager::removeCore(const std::string& name)
{
    GenericManager::removeCore(name);
    groupsOutOfDate = true;
}

std::vector<std::string> StaticMeshManager::getCoreNames() const
{
    std::vector<std::string> names;
    for (const auto& core : cores) {
        if (!core->isExternallyManaged())
            names.push_back(core->getName());
    }
    return names;
}

CEditableManager::VCoreFiles StaticMeshManager::getCoreFiles() const
{
    VCoreFiles files;
    for (const auto& core : cores) {
        if (!core->isExternallyManaged())
            files.emplace_back(core->getName(), core->getFileName());
    }
    return files;
}

void StaticMeshManager::removeUnusedCores()
{
    // Names are gathered first, because removing a core changes the list being searched.
    // getCoreNames skips externally managed cores, so those stay even without instances.
    std::vector<std::string> unused;
    for (const std::string& name : getCoreNames()) {
        if (instancesOfCore(name).empty())
            unused.push_back(name);
    }
    for (const std::string& name : unused)
        removeCore(name);
}

void StaticMeshManager::deleteInstances()
{
    // Empty lists are already right for a manager without instances, so no rebuild is due. They
    // are cleared before the base class deletes the instances, so no group or batch is left
    // pointing to freed ones.
    groupsOutOfDate = false;
    for (VMeshInstances& group : groups)
        group.clear();
    batches.clear();
    unbatched.clear();
    GenericManager::deleteInstances();
}
