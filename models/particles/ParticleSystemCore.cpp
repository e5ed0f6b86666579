/*
 * Builds the groups of one effect from parser events and tracks the instances that depend on them.
 * A particles element opens a group in reading, inner elements are forwarded to it, and the
 * closing element moves it into groups if it is usable and fits the bounds. Loading again starts
 * from clearGroups, so instances bound earlier lose their emitters and have to be bound anew.
 */
#include "models/particles/ParticleSystemCore.h"

#include <algorithm>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/support/Log.h"
#include "models/particles/ParticleGroup.h"
#include "models/particles/ParticleInstance.h"

CParticleSystemCore::CParticleSystemCore(const std::string& name) : coreName(name) {}

// Whoever still holds an instance keeps a valid object with nothing to run.
CParticleSystemCore::~CParticleSystemCore()
{
    // The loop walks a local list, so a detachInstance call made during unbinding cannot
    // invalidate its iterators.
    const std::vector<CParticleInstance*> bound = std::move(instances);
    instances.clear();
    for (CParticleInstance* instance : bound)
        instance->unbindCore();
}

void CParticleSystemCore::clearGroups()
{
    // Instances size their pools by the groups: they are rebuilt empty first.
    for (CParticleInstance* instance : instances)
        instance->unbindCore();
    instances.clear();
    reading.reset();
    skippingGroup = false;
    groups.clear();
    reportedStray = false;
}

bool CParticleSystemCore::load(const std::string& path)
{
    clearGroups();
    CEngine* engine = CEngine::instance();
    if (engine && engine->getUsedFiles())
        engine->getUsedFiles()->registerFile(path);
    const bool parsed = parseFile(path);
    // Skipped groups are tallied during parsing and reported here, after a failed parse too.
    skipped.report();
    return parsed;
}

bool CParticleSystemCore::loadFromText(const std::string& text)
{
    clearGroups();
    std::istringstream stream(text);
    const bool parsed = parse(stream, coreName.c_str());
    skipped.report();
    return parsed;
}

CParticleInstance* CParticleSystemCore::newInstance()
{
    auto* instance = new CParticleInstance();
    instance->setDefinition(this);
    return instance;
}

void CParticleSystemCore::startElement(const std::string& element, const CXMLAttributes& attributes)
{
    if (element == "particles") {
        startGroup(attributes);
    } else if (element == "group_particles" || skippingGroup) {
        // While a group is skipped its inner elements end here, so they are neither forwarded nor
        // reported as stray.
        return;
    } else if (reading) {
        reading->startElement(element, attributes);
    } else if (!reportedStray) {
        reportedStray = true;
        logWarning("CParticleSystemCore: '%s' outside a particles element in '%s' ignored", element.c_str(),
                   coreName.c_str());
    }
}

// A group past the bound is not read at all: its textures are not even
// looked for.
void CParticleSystemCore::startGroup(const CXMLAttributes& attributes)
{
    // Counts kept groups only: with 64 held the next one is skipped, but unusable groups use up no
    // place.
    skippingGroup = groups.size() >= kMaxGroups;
    if (skippingGroup) {
        reading.reset();
        skipped.add("CParticleSystemCore: '%s' has more than %d groups; the groups past them are skipped",
                    coreName.c_str(), int(kMaxGroups));
        return;
    }
    reading = std::make_unique<CParticleGroup>();
    reading->startElement("particles", attributes);
}

void CParticleSystemCore::endElement(const std::string& element)
{
    if (element == "particles")
        skippingGroup = false;
    // A skipped group has no reading object, so its closing tag just ends the skipping.
    if (element != "particles" || !reading)
        return;
    reading->endElement(element);
    addReadGroup();
}

void CParticleSystemCore::addReadGroup()
{
    std::unique_ptr<CParticleGroup> group = std::move(reading);
    if (!group->isUsable())
        return;
    // A group that does not fit is dropped whole, and later smaller ones may still enter. With
    // 16000 particles held, a group of 500 is skipped, yet one of 300 then brings the total to
    // 16300.
    if (getParticleCount() + group->count > kMaxParticles) {
        skipped.add("CParticleSystemCore: '%s' would hold more than %d particles; the groups that pass it are skipped",
                    coreName.c_str(), kMaxParticles);
        return;
    }
    groups.push_back(std::move(group));
}

bool CParticleSystemCore::hasShaderGroup() const
{
    return std::any_of(groups.begin(), groups.end(), [](const auto& group) { return group->hasShader(); });
}

int CParticleSystemCore::getParticleCount() const
{
    int total = 0;
    for (const auto& group : groups)
        total += group->count;
    return total;
}

void CParticleSystemCore::attachInstance(CParticleInstance& instance)
{
    // A repeated attach changes nothing, so each instance is listed once.
    if (std::find(instances.begin(), instances.end(), &instance) == instances.end())
        instances.push_back(&instance);
}

void CParticleSystemCore::detachInstance(CParticleInstance& instance)
{
    instances.erase(std::remove(instances.begin(), instances.end(), &instance), instances.end());
}
