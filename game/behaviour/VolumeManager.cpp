/*
 * Keeps named volume definitions and the boxes placed from them, reads both from XML elements and
 * writes them back. Each instance points at its definition, which supplies its name, so
 * definitions must be read first and must outlive the instances. Volumes only answer whether a
 * point lies inside; they neither move elements nor cut segments.
 */
#include "game/behaviour/VolumeManager.h"

#include <cstdlib>
#include <ostream>

#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "game/level/LevelObjectText.h"

CVolumeInstance::CVolumeInstance(const TVolumeDef* definition, const TPoint& position, const TPoint& vmin,
                                 const TPoint& vmax)
    : core(definition), box(vmin, vmax)
{
    box.position = position;
}

// The second argument is ignored, which is why pushOut can pass 0.
bool CVolumeInstance::containsPoint(const TPoint& point, float) const
{
    return box.containsXZ(point);
}

// A volume only tells whether the element stands in it.
bool CVolumeInstance::pushOut(CSpatialElem& element)
{
    return containsPoint(element.get_position(), 0.0f);
}

bool CVolumeInstance::clipSegment(CSpatialElem&)
{
    return false;
}

const std::string& CVolumeInstance::getName() const
{
    return core->name;
}

void CVolumeManager::clear()
{
    // Instances go first because they point into the definitions.
    instances.clear();
    definitions.clear();
}

void CVolumeManager::addDefinition(const std::string& name, const std::string& category, uint32_t color)
{
    // Each definition has its own allocation, so pointers held by instances stay valid when the
    // vector grows. Duplicate names are kept, but findDefinition returns the first.
    definitions.push_back(std::make_unique<TVolumeDef>(TVolumeDef{name, category, color}));
}

const TVolumeDef* CVolumeManager::findDefinition(const std::string& name) const
{
    for (const auto& definition : definitions)
        if (definition->name == name)
            return definition.get();
    return nullptr;
}

CVolumeInstance* CVolumeManager::getVolume(const std::string& name, int index) const
{
    std::vector<CVolumeInstance*> named;
    for (const auto& instance : instances)
        if (instance->getName() == name)
            named.push_back(instance.get());
    if (named.empty())
        return nullptr;
    // A negative index picks one of the matches at random. Otherwise the index counts only volumes
    // of this name, in load order: with three matches, 2 gives the last and 3 gives null.
    if (index < 0)
        return named[size_t(std::rand()) % named.size()];
    return size_t(index) < named.size() ? named[size_t(index)] : nullptr;
}

void CVolumeManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "volume_def") {
        addDefinition(attributes.getString("name", ""), attributes.getString("category", ""),
                      readColourAttribute(attributes, "color", TVolumeDef::kDefaultColor));
    } else if (name == "volume") {
        const std::string coreName = attributes.getString("core", "");
        const TVolumeDef* core = findDefinition(coreName);
        // A volume read before its definition, or with an unknown one, is dropped with a warning
        // and loading goes on.
        if (!core) {
            logWarning("The core volume '%s' is not defined.", coreName.c_str());
            return;
        }
        instances.push_back(std::make_unique<CVolumeInstance>(core, attributes.getPoint("position"),
                                                              attributes.getPoint("vmin"), attributes.getPoint("vmax")));
    }
}

void CVolumeManager::write(std::ostream& stream) const
{
    stream << "<volumes>\n";
    // Definitions are written before volumes, since startElement looks up the core as soon as it
    // reads a volume.
    for (const auto& definition : definitions) {
        stream << "  <volume_def";
        writeLevelObjectAttribute(stream, "name", definition->name);
        writeLevelObjectAttribute(stream, "category", definition->category);
        writeLevelObjectAttribute(stream, "color", definition->color);
        stream << "/>\n";
    }
    for (const auto& instance : instances) {
        const CVolAABBox& box = instance->getWorldBox();
        stream << "  <volume";
        writeLevelObjectAttribute(stream, "core", instance->getName());
        writeLevelObjectAttribute(stream, "position", box.position);
        writeLevelObjectAttribute(stream, "vmin", box.min);
        writeLevelObjectAttribute(stream, "vmax", box.max);
        stream << "/>\n";
    }
    stream << "</volumes>\n";
}
