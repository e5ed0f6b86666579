/*
 * Turns animated mesh XML into cores and placed instances, then updates, draws and indexes those
 * instances. The parser's callbacks share the core, the state and the text being read, so the
 * order of elements matters: states go to the open core, events to the state read last, and a core
 * must be defined before an instance names it. loadFile nests through include and keeps the outer
 * file's core and state. registerCollisions then numbers the parts and starts the pending states,
 * and rebuildAll must come after it to show them.
 */
#include "models/animated/AnimatedMeshManager.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/WorldBounds.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/script/Scripter.h"

namespace {

const char kWho[] = "AnimatedMeshManager";
// Decides two things: which render pass draws the core's instances, and which flag
// registerCollisions sets on their meshes.
const char kBlend[] = "blend";
const char kTest[] = "test";
// Includes nest no deeper: level data is a few folders, not a chain.
constexpr size_t kMaxIncludeDepth = 16;
// The step that places a new instance's parts and may fire an event at the
// start of its range.
constexpr float kPlacementStep = 0.001f;
// A level has a few dozen animated meshes: thousands are a damaged or
// hostile file, which would take minutes to load and to draw.
constexpr size_t kMaxCores = 1024;
// Checked where instances are read from a file, against the whole list and not per file.
constexpr size_t kMaxInstances = 4096;
// Being above zero, it also keeps out zero and negative scales.
constexpr float kMinScale = 0.001f;
constexpr float kMaxScale = 1000.0f;

// Accepts -limit to limit, both ends included; NaN and the infinities fail.
bool isSaneLimit(float value, float limit)
{
    return std::isfinite(value) && std::fabs(value) <= limit;
}

} // namespace

CAnimatedMeshManager::CAnimatedMeshManager()
    : luaCodeReader([this](const std::string& code) {
          // The scripter is looked up when a piece of code has been read, not when the manager is
          // made, so it may be supplied later. Without one the code is dropped.
          if (CScripter* scripter = services.getScripter())
              scripter->execute(code, "animated_meshes");
      })
{
}

CAnimatedMeshManager::~CAnimatedMeshManager() = default;

void CAnimatedMeshManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "animated_meshes")
        return;
    if (name == "animated_mesh") {
        // Null for a definition that is left out, and the states, events and on-enter code inside
        // it are then skipped. For a name already defined it is the existing core, so the states
        // that follow are read into that one.
        currentCore = addCore(attributes);
        // Keeps an event that comes before the first state from landing on a state index of the
        // previous core.
        currentState = -1;
    } else if (name == "state") {
        if (currentCore)
            currentState = currentCore->readState(attributes);
    } else if (name == "event" || name == "on_enter") {
        if (currentCore) {
            // Shared by both elements; an on_enter element makes no use of the time.
            eventTime = attributes.getFloat("time", -1.0f);
            collecting = true;
            collected.clear();
        }
    } else if (name == "animated_mesh_instance") {
        readInstance(attributes);
    } else if (name == "include") {
        include(attributes.getString("path", ""));
    } else {
        luaCodeReader.startElement(name, attributes);
    }
}

void CAnimatedMeshManager::characterData(const std::string& text)
{
    // Appended rather than assigned, because an XML parser may deliver one text in several pieces.
    if (collecting)
        collected += text;
    else
        luaCodeReader.characterData(text);
}

void CAnimatedMeshManager::endElement(const std::string& name)
{
    // Any end tag stops the collecting, and so does a nested loadFile. An event or on_enter
    // element that contains another element therefore adds no code.
    const bool wasCollecting = collecting;
    collecting = false;
    if (name == "animated_mesh") {
        // The check waits for the end tag because a state may name a successor that is defined
        // further down.
        if (currentCore)
            currentCore->checkStates();
        currentCore = nullptr;
    } else if (name == "event") {
        if (currentCore && wasCollecting && isSaneLimit(eventTime, 1e6f))
            currentCore->addEvent(currentState, eventTime, collected);
        else if (currentCore && wasCollecting)
            logWarning("%s: an event of '%s' at time %g is left out", kWho, currentCore->getName().c_str(), eventTime);
    } else if (name == "on_enter") {
        if (currentCore && wasCollecting)
            currentCore->setOnEnter(currentState, collected);
    } else {
        luaCodeReader.endElement(name);
    }
}

CAnimatedCoreMesh* CAnimatedMeshManager::addCore(const CXMLAttributes& attributes)
{
    // Problems found here go to fileWarnings, which loadFile reports once the outermost file is
    // done, rather than straight to the log.
    const std::string name = attributes.getString("name", "");
    if (name.empty()) {
        fileWarnings.add("A CAnimatedCoreMesh has an empty name! Ignoring definition...");
        return nullptr;
    }
    if (CAnimatedCoreMesh* existing = findCore(name)) {
        fileWarnings.add("CAnimatedCoreMesh with name < %s > already exists", name.c_str());
        return existing;
    }
    if (cores.size() >= kMaxCores) {
        fileWarnings.add("%s: more than %zu animated meshes are defined; the rest are left out", kWho, kMaxCores);
        return nullptr;
    }
    auto core = std::make_unique<CAnimatedCoreMesh>(&services);
    core->read(attributes);
    // The innermost file being read, so a core from an included file remembers that file and not
    // the one that included it.
    core->setFileName(reading.empty() ? std::string() : reading.back());
    cores.push_back(std::move(core));
    // The pointer stays valid while more cores are added, since the list holds owning pointers and
    // not the cores themselves.
    return cores.back().get();
}

void CAnimatedMeshManager::readInstance(const CXMLAttributes& attributes)
{
    const std::string coreName = attributes.getString("core", "");
    const TPoint position = attributes.getPoint("position");
    const float yaw = attributes.getFloat("yaw", 0.0f);
    const float offset = attributes.getFloat("offset", 0.0f);
    const float scale = attributes.getFloat("scale", 1.0f);
    // All checks come before the instance is made, so a rejected element leaves nothing to undo.
    // NaN or infinity in the scale fails as well.
    const bool sane = isWorldPosition(position) && isWorldCoordinate(yaw) && isWorldCoordinate(offset) &&
                      std::isfinite(scale) && scale >= kMinScale && scale <= kMaxScale;
    if (!sane) {
        fileWarnings.add("%s: an instance of '%s' has an absurd placement and is left out", kWho, coreName.c_str());
        return;
    }
    if (instances.size() >= kMaxInstances) {
        fileWarnings.add("%s: more than %zu animated meshes are placed; the rest are left out", kWho, kMaxInstances);
        return;
    }
    // Checked before the creation, which gives null only for an unknown core; the result below can
    // then be used without a test.
    if (!findCore(coreName)) {
        fileWarnings.add("AnimatedCoreMesh '%s' is not defined", coreName.c_str());
        return;
    }
    CAnimatedMeshInstance* instance = createInstanceAt(position, coreName);
    const std::string name = attributes.getString("name", "");
    if (!name.empty())
        instance->setName(name);
    instance->set_yaw(yaw);
    instance->setHeightOffset(offset);
    const std::string state = attributes.getString("state", "");
    // createInstance has already started state 0, so the named state only becomes pending here. It
    // turns current at the next initState, which registerCollisions calls, or when state 0 ends.
    // An unknown name leaves the successor of state 0 pending.
    if (instance->getCore()->findState(state) == -1)
        fileWarnings.add("state %s not defined for animated mesh %s", state.c_str(), coreName.c_str());
    else
        instance->setPendingState(state);
    // The last of the placement calls, so that its box update takes in the yaw and the offset as
    // well.
    instance->setScale(TPoint(scale, scale, scale));
    instance->update(kPlacementStep);
    instance->getCore()->runOnEnter(*instance);
}

void CAnimatedMeshManager::include(const std::string& path)
{
    // The path has to end in a separator, as the file name is simply appended: "props/" gives
    // "props/index.xml".
    const std::string file = path + "index.xml";
    // Counts the files that are open now, not all files read: with 16 open, a further include is
    // skipped, while any number may follow one another.
    if (reading.size() >= kMaxIncludeDepth) {
        logWarning("%s: includes nest deeper than %zu files; '%s' is skipped", kWho, kMaxIncludeDepth, file.c_str());
        return;
    }
    const std::string resolved = resolveGameFile(file, kWho);
    if (resolved.empty())
        return;
    // Level data that takes part in the network data check.
    if (CEngine* engine = CEngine::instance(); engine && engine->getUsedFiles())
        engine->getUsedFiles()->registerFile(resolved);
    loadFile(resolved);
}

bool CAnimatedMeshManager::loadFile(const std::string& path)
{
    const std::string resolved = resolveGameFile(path, kWho);
    if (resolved.empty())
        return false;
    // Only files still being read are compared. The same file may be included twice in a row,
    // because its entry is popped after the first reading.
    if (std::find(reading.begin(), reading.end(), resolved) != reading.end()) {
        logWarning("%s: '%s' includes itself; the include is skipped", kWho, path.c_str());
        return false;
    }
    // A file read inside another element must not inherit its reading state.
    CAnimatedCoreMesh* outerCore = currentCore;
    const int outerState = currentState;
    currentCore = nullptr;
    collecting = false;
    // Pushed before parsing, since addCore, include and the self-inclusion test all look at this
    // stack during the parse.
    reading.push_back(resolved);
    const bool parsed = parseFile(resolved);
    reading.pop_back();
    // Only the outermost file reports, so the warnings of its includes come out together with its
    // own.
    if (reading.empty())
        fileWarnings.report();
    currentCore = outerCore;
    currentState = outerState;
    return parsed;
}

void CAnimatedMeshManager::write(std::ostream& stream) const
{
    stream << "<animated_meshes>\n";
    for (const auto& instance : instances)
        instance->write(stream);
    stream << "</animated_meshes>\n";
}

// Each line names its instance by its place in the list, so the status fits only a list that holds
// the same instances in the same order.
void CAnimatedMeshManager::writeStatus(std::ostream& stream) const
{
    stream << "<animated_meshes_status><lua_code>\n";
    for (size_t i = 0; i < instances.size(); ++i)
        instances[i]->writeStatus(stream, int(i));
    stream << "</lua_code></animated_meshes_status>\n";
}

// The new instance is in no list and has no owner yet: the caller holds it until it is passed to
// addInstance. setCore must precede initState, which does nothing without players.
CAnimatedMeshInstance* CAnimatedMeshManager::createInstance(const std::string& coreName)
{
    CAnimatedCoreMesh* core = findCore(coreName);
    if (!core) {
        logWarning("AnimatedCoreMesh '%s' is not defined", coreName.c_str());
        return nullptr;
    }
    auto* instance = new CAnimatedMeshInstance();
    instance->setCore(core);
    instance->setName(core->getName());
    instance->initState();
    return instance;
}

CAnimatedMeshInstance* CAnimatedMeshManager::createInstanceAt(const TPoint& position, const std::string& coreName)
{
    CAnimatedMeshInstance* instance = createInstance(coreName);
    if (!instance)
        return nullptr;
    instance->set_position(position);
    addInstance(instance);
    return instance;
}

// Unlike the overload without a position, this one also adds the instance to the list.
CSpatialElem* CAnimatedMeshManager::createInstance(const std::string& coreName, const TPoint& position)
{
    return createInstanceAt(position, coreName);
}

// The owner is set only once the base class has accepted the element. The cast requires that the
// element is a CAnimatedMeshInstance.
bool CAnimatedMeshManager::addInstance(CSpatialElem* element)
{
    if (!GenericManager::addInstance(element))
        return false;
    static_cast<CAnimatedMeshInstance*>(element)->setOwner(this);
    return true;
}

void CAnimatedMeshManager::removeInstances(const VInstances& list)
{
    // Owners are cleared while the instances can still be found in the list. Going through the
    // list also leaves elements that are not in it untouched.
    for (CSpatialElem* element : list) {
        for (const auto& instance : instances) {
            if (instance.get() == element)
                instance->setOwner(nullptr);
        }
    }
    GenericManager::removeInstances(list);
}

void CAnimatedMeshManager::setCoreOfInstances(const std::string& coreName, const VInstances& list)
{
    // An unknown core name leaves the instances with the core they have.
    if (findCore(coreName))
        GenericManager::setCoreOfInstances(coreName, list);
}

CAnimatedMeshInstance* CAnimatedMeshManager::getInstance(int index) const
{
    return index >= 0 && index < getInstanceCount() ? instances[size_t(index)].get() : nullptr;
}

// The first match in list order wins. Names need not be unique: an instance carries its core's
// name until it is given another.
CAnimatedMeshInstance* CAnimatedMeshManager::findInstanceByName(const std::string& name) const
{
    for (const auto& instance : instances) {
        if (instance->getName() == name)
            return instance.get();
    }
    return nullptr;
}

// The quiet lookup, for callers such as isListed that expect a miss; getInstanceIndex is the one
// that logs it.
int CAnimatedMeshManager::findInstanceIndex(const CAnimatedMeshInstance* instance) const
{
    for (size_t i = 0; i < instances.size(); ++i) {
        if (instances[i].get() == instance)
            return int(i);
    }
    return -1;
}

int CAnimatedMeshManager::getInstanceIndex(const CAnimatedMeshInstance* instance) const
{
    const int index = findInstanceIndex(instance);
    if (index < 0)
        logWarning("The animated mesh doesn't exists");
    return index;
}

void CAnimatedMeshManager::setInstanceStatus(int index, int state, float time, float speed)
{
    if (CAnimatedMeshInstance* instance = getInstance(index))
        instance->setStatus(state, time, speed);
}

// The pointer leads into the entries vector, so it must not be kept across registerCollisions,
// clear or deleteInstances.
const TAnimatedMeshEntry* CAnimatedMeshManager::getEntry(int index) const
{
    return index >= 0 && index < getEntryCount() ? &entries[size_t(index)] : nullptr;
}

void CAnimatedMeshManager::update(float step)
{
    for (const auto& instance : instances)
        instance->update(step);
}

void CAnimatedMeshManager::clear()
{
    // Entries hold plain pointers to parts and instances, so they are dropped before the base
    // class clears what they point to.
    entries.clear();
    GenericManager::clear();
}

void CAnimatedMeshManager::deleteInstances()
{
    entries.clear();
    GenericManager::deleteInstances();
}

void CAnimatedMeshManager::render(TRenderContext& context)
{
    renderKind(context, false);
}

void CAnimatedMeshManager::renderBlended(TRenderContext& context)
{
    renderKind(context, true);
}

void CAnimatedMeshManager::renderKind(TRenderContext& context, bool blended)
{
    for (const auto& instance : instances) {
        const CAnimatedCoreMesh* core = instance->getCore();
        // The two passes split the instances with a core between them: "blend" goes to
        // renderBlended, and all other values, "test" and empty included, go to render.
        if (!core || (core->getAlphaOptions() == kBlend) != blended)
            continue;
        // The box holds every pose of the state's parts.
        CVolAABBox box = instance->getWorldBox();
        // Without a camera nothing is culled.
        if (context.camera && !box.isInFrustum(context.camera->getFrustum()))
            continue;
        instance->render(context);
    }
}

void CAnimatedMeshManager::registerCollisions()
{
    entries.clear();
    for (const auto& instance : instances) {
        // The two branches together yield a temporary string, which the reference keeps alive for
        // the rest of the loop body.
        const std::string& alpha = instance->getCore() ? instance->getCore()->getAlphaOptions() : std::string();
        // Goes through the players of all states, since any state may become current later and its
        // parts need ids by then.
        for (const auto& player : instance->getPlayers()) {
            for (const auto& part : player->getMeshes()) {
                if (!part)
                    continue;
                if (StaticMesh* mesh = part->getCore()) {
                    if (alpha == kBlend)
                        mesh->use_alpha_blend = true;
                    else if (alpha == kTest)
                        mesh->use_alpha_test = true;
                }
                if (CollisionableMeshInstance* collision = part->getCollisionInstance()) {
                    // The id is the index the entry is about to get, so it must be set before the
                    // push: the first colliding part gets 0, the next 1. getEntry turns an id back
                    // into part and instance.
                    collision->setId(getEntryCount());
                    entries.push_back({part.get(), instance.get()});
                }
            }
        }
        // Makes a state named by the level file current. This moves an instance on to its pending
        // state, so calling the method again does more than renumber the parts.
        instance->initState();
    }
}

// Belongs after registerCollisions: initState changes the current state without hiding the parts
// of the one before, so parts shown earlier would stay visible and registered.
void CAnimatedMeshManager::rebuildAll()
{
    for (const auto& instance : instances)
        instance->rebuild();
}

// Pairs of core name and category, in the order of the core list.
std::vector<std::pair<std::string, std::string>> CAnimatedMeshManager::getCoreCategories() const
{
    std::vector<std::pair<std::string, std::string>> categories;
    for (const auto& core : cores)
        categories.emplace_back(core->getName(), core->getCategory());
    return categories;
}

void CAnimatedMeshManager::removeCoresOfCategory(const std::string& category)
{
    removeCoresWhere([&category](const auto& core) { return core.getCategory() == category; });
}
