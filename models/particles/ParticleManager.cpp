/*
 * Keeps particle cores under their names and draws the instances made from them. A parsed list
 * becomes cores through startElement, readSystem and addCore; createInstance then looks a core up
 * by name and can enter the new instance in the tables. The tables are keyed by system name, so
 * the instances in one list normally share a core and renderGroups can put their pools into one
 * billboard batch. An instance's manager pointer mirrors its presence in plainTable, so code that
 * removes entries must keep the two in step.
 */
#include "models/particles/ParticleManager.h"

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/app/RenderContext.h"
#include "engine/render/BillboardBatch.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "models/particles/ParticleBatch.h"
#include "models/particles/ParticleGroup.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleSystemCore.h"

namespace {

// Removes the first occurrence; false when there is none.
bool removeFirst(CParticleManager::TInstances& instances, CParticleInstance* instance)
{
    const auto found = std::find(instances.begin(), instances.end(), instance);
    if (found == instances.end())
        return false;
    instances.erase(found);
    return true;
}

// Erases each occurrence, since registering twice leaves two entries. The name keeps its key in
// the table, possibly with an empty list.
void removeAll(CParticleManager::TTable& table, const std::string& name, CParticleInstance* instance)
{
    const auto entry = table.find(name);
    if (entry == table.end())
        return;
    CParticleManager::TInstances& list = entry->second;
    list.erase(std::remove(list.begin(), list.end(), instance), list.end());
}

} // namespace

CParticleManager::~CParticleManager()
{
    releaseAll();
}

// The manager pointers are cleared while the lists can still be walked; otherwise isRegistered
// would go on returning true for instances no table holds.
void CParticleManager::clearTables()
{
    for (TTable* table : {&plainTable, &distortionTable})
        for (auto& entry : *table)
            for (CParticleInstance* instance : entry.second)
                instance->manager = nullptr;
    plainTable.clear();
    distortionTable.clear();
}

// The cores go last: destroying one unbinds its instances, and by then neither the tables nor the
// simple particles may still refer to it.
void CParticleManager::releaseAll()
{
    clearTables();
    simpleParticles.clear();
    cores.clear();
}

bool CParticleManager::load(const std::string& path)
{
    releaseAll();
    CEngine* engine = CEngine::instance();
    if (engine && engine->getUsedFiles())
        engine->getUsedFiles()->registerFile(path);
    return parseFile(path);
}

void CParticleManager::startElement(const std::string& element, const CXMLAttributes& attributes)
{
    // The root element empties the registry as well, so a list parsed without load still replaces
    // the earlier cores instead of adding to them.
    if (element == "particle_systems")
        releaseAll();
    else if (element == "particle_system")
        readSystem(attributes);
}

void CParticleManager::readSystem(const CXMLAttributes& attributes)
{
    const std::string name = attributes.getString("name", "");
    const std::string fileName = attributes.getString("filename", "");
    auto core = std::make_unique<CParticleSystemCore>(name);
    if (fileName.empty()) {
        logWarning("CParticleManager: particle system '%s' names no file", name.c_str());
    } else {
        // An empty file name, an unresolved path or a failed load still leads to addCore, so the
        // name stays known to createInstance even if its core has no groups.
        const std::string path = resolveGameFile(fileName, "CParticleManager");
        if (!path.empty())
            core->load(path);
    }
    core->setName(name);
    addCore(std::move(core), attributes.getBool("simple", false));
    // Must follow addCore, which stored the entry under this same name; for a missing name the map
    // would yield a null pointer here.
    cores[name]->is_static = attributes.getBool("static", false);
}

void CParticleManager::addCore(std::unique_ptr<CParticleSystemCore> core, bool simple)
{
    if (!core)
        return;
    // Copied before the core is moved into the entry, as the name is needed again for the map key.
    const std::string name = core->getCoreName();
    dropCore(name);
    auto entry = std::make_unique<TParticleSystemEntry>();
    entry->simple = simple;
    entry->core = std::move(core);
    // The core is handed over by reference. Moving the entry into the map afterwards leaves the
    // core at the same address.
    if (simple)
        simpleParticles.addSystem(*entry->core);
    cores[name] = std::move(entry);
}

// The rings and the tables let go of a core before it unbinds its instances.
void CParticleManager::dropCore(const std::string& name)
{
    const auto old = cores.find(name);
    if (old == cores.end())
        return;
    for (TTable* table : {&plainTable, &distortionTable}) {
        const auto held = table->find(name);
        if (held == table->end())
            continue;
        for (CParticleInstance* instance : held->second)
            instance->manager = nullptr;
        table->erase(held);
    }
    simpleParticles.removeSystem(*old->second->core);
    // Runs the core's destructor, which unbinds the instances still attached to it.
    cores.erase(old);
}

CParticleSystemCore* CParticleManager::getCore(const std::string& name) const
{
    const auto found = cores.find(name);
    return found == cores.end() ? nullptr : found->second->core.get();
}

bool CParticleManager::isStatic(const std::string& name) const
{
    const auto found = cores.find(name);
    return found != cores.end() && found->second->is_static;
}

// The caller owns the result even when it is registered, because the tables hold plain pointers.
CParticleInstance* CParticleManager::createInstance(const std::string& name, bool registerFlag)
{
    CParticleSystemCore* core = getCore(name);
    if (!core) {
        logWarning("Particle systems '%s' is missing", name.c_str());
        return nullptr;
    }
    CParticleInstance* instance = core->newInstance();
    if (instance && registerFlag)
        registerParticles(*instance);
    return instance;
}

// An instance belongs to one registry at a time, so another one drops its entries first. Repeated
// registration here is not filtered: two calls leave two entries, the instance is drawn twice, and
// two unregister calls are needed to remove it.
void CParticleManager::registerParticles(CParticleInstance& instance)
{
    if (instance.manager && instance.manager != this)
        instance.manager->forgetInstance(instance);
    const CParticleSystemCore* core = instance.getCore();
    if (!core)
        return;
    const std::string& name = instance.getSystemName();
    plainTable[name].push_back(&instance);
    instance.manager = this;
    if (core->hasShaderGroup())
        distortionTable[name].push_back(&instance);
}

// A name without a list passes silently, while a list that lacks the instance logs a warning.
// Since emptied lists stay in the table, a second call after a single registration warns.
void CParticleManager::unregisterParticles(CParticleInstance& instance)
{
    const std::string& name = instance.getSystemName();
    const auto plain = plainTable.find(name);
    if (plain != plainTable.end() && !removeFirst(plain->second, &instance))
        logWarning("unregisterParticles failed, system is not register!");
    // Another occurrence keeps the instance drawn and registered.
    const bool stillHeld = plain != plainTable.end() &&
                           std::find(plain->second.begin(), plain->second.end(), &instance) != plain->second.end();
    if (!stillHeld && instance.manager == this)
        instance.manager = nullptr;
    const auto distorted = distortionTable.find(name);
    if (distorted != distortionTable.end() && !removeFirst(distorted->second, &instance))
        logWarning("unregisterParticles(shader) failed, system is not register!");
}

void CParticleManager::forgetInstance(CParticleInstance& instance)
{
    removeAll(plainTable, instance.getSystemName(), &instance);
    removeAll(distortionTable, instance.getSystemName(), &instance);
    if (instance.manager == this)
        instance.manager = nullptr;
}

bool CParticleManager::wantsSceneTexture() const
{
    // Emptied lists keep their keys, so the table being non-empty proves nothing; some list has to
    // hold an instance.
    return std::any_of(distortionTable.begin(), distortionTable.end(),
                       [](const auto& entry) { return !entry.second.empty(); });
}

void CParticleManager::renderRegistered(TRenderContext& context)
{
    if (!context.r_particles)
        return;
    simpleParticles.render(context);
    for (const auto& entry : plainTable)
        renderBatch(context, entry.second, false);
}

void CParticleManager::renderRegisteredDistorted(TRenderContext& context)
{
    for (const auto& entry : distortionTable)
        renderBatch(context, entry.second, true);
}

void CParticleManager::renderBatch(TRenderContext& context, const TInstances& instances, bool distortionPass)
{
    renderGroups(context, instances, distortionPass, false);
}

void CParticleManager::renderInstanceList(TRenderContext& context, const TInstances& instances)
{
    renderGroups(context, instances, false, true);
}

// The first instance's core decides which groups are walked. For groups plain, shader, plain, the
// normal pass draws indices 0 and 2, the distortion pass draws 1, and allGroups draws the three of
// them without the distortion setup.
void CParticleManager::renderGroups(TRenderContext& context, const TInstances& instances, bool distortionPass,
                                    bool allGroups)
{
    if (instances.empty() || !instances.front()->getCore())
        return;
    const CParticleSystemCore* core = instances.front()->getCore();
    const auto& groups = core->getGroups();
    for (size_t index = 0; index < groups.size(); ++index) {
        const CParticleGroup& group = *groups[index];
        if (!allGroups && group.hasShader() != distortionPass)
            continue;
        if (group.isMeshGroup()) {
            for (CParticleInstance* instance : instances)
                if (instance->getCore() == core)
                    instance->renderMeshGroup(int(index), context);
            continue;
        }
        CBillboardBatch* batch = beginGroupBatch(context, group, !allGroups && group.hasShader());
        if (!batch)
            continue;
        int pending = 0;
        for (const CParticleInstance* instance : instances) {
            // This check also protects the index below: emitters run parallel to the groups of
            // their own core, and an unbound instance has none.
            if (instance->getCore() != core)
                continue;
            const std::vector<TParticle>& pool = instance->getEmitters()[index].pool;
            // The returned count feeds the next call, so sprites carry over from one instance's
            // pool to the next until endGroupBatch receives the remainder.
            if (!pool.empty())
                pending = batch->addBillboards(context, pending, int(pool.size()), pool.data(), int(sizeof(TParticle)));
        }
        endGroupBatch(context, *batch, pending);
    }
}
