/*
 * Holds a level's box-shaped volumes and the named definitions they refer to, reads both from XML,
 * writes them back, and serves lookups, picking, drawing and editing. Two vectors own the
 * definitions and the instances, while an instance only points at its definition, so instances
 * have to go before the definition they use. Reading resolves that pointer at once, which means a
 * definition must come before its volumes in the text. Editing calls take lists of general
 * elements, and own finds the held volume behind each, passing over those that belong elsewhere.
 */
#include "game/orders/VolumeManager.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "engine/app/RenderContext.h"
#include "engine/math/Random.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/level/LevelObjectText.h"

namespace {

constexpr D3DCOLOR kDebugColour = 0xFFFF00FF;
constexpr D3DCOLOR kNameColour = 0xFF000000;

// getName returns a reference, so a volume without a definition needs a string that outlives the
// call.
const std::string kNoName;

bool isFinite(const TPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

const TPoint CVolumeManager::NEW_VOLUME_MIN(-10.0f, 0.0f, -10.0f);
const TPoint CVolumeManager::NEW_VOLUME_MAX(10.0f, 20.0f, 10.0f);

CVolumeInstance::CVolumeInstance(const TVolumeDef* definition, const TPoint& at, const TPoint& low,
                                 const TPoint& high)
    : core(definition), vmin(low), vmax(high), box(low, high)
{
    // The qualified name states that this class's version runs, since virtual calls in a
    // constructor do not reach a derived class. It gives the position to both the element and the
    // box.
    CVolumeInstance::set_position(at);
}

void CVolumeInstance::set_position(const TPoint& p)
{
    CSpatialElem::set_position(p);
    // The position is held twice, by the element and by the box that all tests and drawing use.
    // Setting only one would part them.
    box.position = p;
}

void CVolumeInstance::setScale(const TPoint& value)
{
    scale = value;
    // Scales the original corners, not the box's current ones, so scales do not pile up: with
    // vmax.x at 10, a scale of 2 gives 20 and a later scale of 3 gives 30, not 60.
    box.min = TPoint(vmin.x * scale.x, vmin.y * scale.y, vmin.z * scale.z);
    box.max = TPoint(vmax.x * scale.x, vmax.y * scale.y, vmax.z * scale.z);
}

bool CVolumeInstance::intersectsSegment(const TPoint& start, const TPoint& delta) const
{
    return box.intersectSegment(start, delta, nullptr, nullptr);
}

bool CVolumeInstance::containsPoint(const TPoint& point, float) const
{
    // Height is ignored: a point far above or below the box still counts as inside when its x and
    // z are.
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

void CVolumeInstance::renderDebug(TRenderContext& context)
{
    setWireframeFill();
    drawSolidBox(box.worldMin(), box.worldMax(), kDebugColour);
    // The fill mode goes back to solid only if the whole frame is not being drawn as wireframe.
    if (!context.r_wireframe)
        setSolidFill();
}

const std::string& CVolumeInstance::getName() const
{
    return core ? core->name : kNoName;
}

CVolumeManager::CVolumeManager() = default;
CVolumeManager::~CVolumeManager() = default;

void CVolumeManager::clear()
{
    // Instances go first, so that none is left pointing at a deleted definition.
    instances.clear();
    definitions.clear();
}

void CVolumeManager::addDefinition(const std::string& name, const std::string& category, uint32_t color)
{
    // Each definition is allocated on its own, so its address stays the same when the vector
    // grows; instances keep that address. Duplicate names are not tested here but in
    // readDefinition.
    definitions.push_back(std::make_unique<TVolumeDef>(TVolumeDef{name, category, color}));
}

const TVolumeDef* CVolumeManager::findDefinition(const std::string& name) const
{
    for (const auto& definition : definitions)
        if (definition->name == name)
            return definition.get();
    return nullptr;
}

TVolumeDef* CVolumeManager::findDefinition(const std::string& name)
{
    // Shares the const search. Casting the const away is allowed because the definitions were
    // created as non-const objects.
    return const_cast<TVolumeDef*>(static_cast<const CVolumeManager*>(this)->findDefinition(name));
}

CVolumeInstance* CVolumeManager::getVolume(const std::string& name, int index) const
{
    std::vector<CVolumeInstance*> named;
    for (const auto& instance : instances)
        if (instance->getCore() && instance->getName() == name)
            named.push_back(instance.get());
    if (named.empty())
        return nullptr;
    // A negative index picks at random: with three volumes of the name, a random number of 7 gives
    // 7 % 3 = 1, the second one. The empty case has returned already, so the divisor is never
    // zero, and no random number is drawn for an unknown name.
    if (index < 0)
        return named[size_t(randomNumber()) % named.size()];
    // Indices count only the volumes of this name, in the order they are held; with three of them,
    // index 3 gives null.
    return size_t(index) < named.size() ? named[size_t(index)] : nullptr;
}

void CVolumeManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "volume_def")
        readDefinition(attributes);
    else if (name == "volume")
        readInstance(attributes);
}

void CVolumeManager::readDefinition(const CXMLAttributes& attributes)
{
    const std::string name = attributes.getString("name", "");
    if (findDefinition(name)) {
        logWarning("CVolumeManager: volume '%s' defined twice; the first definition is kept", name.c_str());
        return;
    }
    addDefinition(name, attributes.getString("category", ""),
                  readColourAttribute(attributes, "color", TVolumeDef::kDefaultColor));
}

void CVolumeManager::readInstance(const CXMLAttributes& attributes)
{
    const std::string coreName = attributes.getString("core", "");
    // Only definitions read so far are found, so a volume placed before its definition is skipped
    // with the warning.
    const TVolumeDef* core = findDefinition(coreName);
    if (!core) {
        logWarning("The core volume '%s' is not defined.", coreName.c_str());
        return;
    }
    const TPoint position = attributes.getPoint("position");
    const TPoint vmin = attributes.getPoint("vmin");
    const TPoint vmax = attributes.getPoint("vmax");
    // Must come before the test for crossed corners: every comparison with NaN is false, so a NaN
    // corner would pass that test.
    if (!isFinite(position) || !isFinite(vmin) || !isFinite(vmax)) {
        logWarning("CVolumeManager: a volume '%s' has no usable position or corners; skipped", coreName.c_str());
        return;
    }
    // Equal corners are accepted, so a flat volume is kept, while a vmin.x of 5 with a vmax.x of 3
    // is skipped.
    if (vmin.x > vmax.x || vmin.y > vmax.y || vmin.z > vmax.z) {
        logWarning("CVolumeManager: a volume '%s' has its corners crossed and holds nothing; skipped",
                   coreName.c_str());
        return;
    }
    instances.push_back(std::make_unique<CVolumeInstance>(core, position, vmin, vmax));
}

void CVolumeManager::write(std::ostream& stream) const
{
    stream << "<volumes>\n";
    // Definitions are written before the volumes because readInstance looks its definition up as
    // soon as it meets a volume.
    for (const auto& definition : definitions) {
        stream << "  <volume_def";
        writeLevelObjectAttribute(stream, "name", definition->name);
        writeLevelObjectAttribute(stream, "category", definition->category);
        writeLevelObjectAttribute(stream, "color", definition->color);
        stream << "/>\n";
    }
    for (const auto& instance : instances) {
        // Without a definition it would not read back.
        if (!instance->getCore())
            continue;
        const CVolAABBox& box = instance->getWorldBox();
        stream << "  <volume";
        writeLevelObjectAttribute(stream, "core", instance->getName());
        writeLevelObjectAttribute(stream, "position", box.position);
        // These are the box's scaled corners. The scale itself is not written: a corner of 10 at
        // scale 2 is stored as 20 and reads back as the volume's unscaled corner.
        writeLevelObjectAttribute(stream, "vmin", box.min);
        writeLevelObjectAttribute(stream, "vmax", box.max);
        stream << "/>\n";
    }
    stream << "</volumes>\n";
}

void CVolumeManager::render(TRenderContext& context)
{
    enableAdditiveBlend();
    // Without depth writes, overlapping volumes do not hide one another, and additive blending
    // sums their colours. Both states are set back after the loop.
    disableZWrite();
    for (const auto& instance : instances) {
        const TVolumeDef* core = instance->getCore();
        if (!core)
            continue;
        const CVolAABBox& box = instance->getWorldBox();
        drawSolidBox(box.worldMin(), box.worldMax(), core->color);
        // Only the height of the middle is used: a box from 0 to 20 has its name at 10. The x and
        // z come from the volume's position, which is off the middle when the corners are uneven.
        const TPoint middle = (box.worldMin() + box.worldMax()) * 0.5f;
        drawText3D(TPoint(box.position.x, middle.y, box.position.z), context, kNameColour, core->name.c_str());
    }
    enableZWrite();
    disableAlphaBlend();
}

// Compares addresses only and never reads through the pointer, so an element of another manager
// just gives null. It also turns the const element of a list into the manager's own modifiable
// volume.
CVolumeInstance* CVolumeManager::own(const CSpatialElem* element) const
{
    for (const auto& instance : instances)
        if (instance.get() == element)
            return instance.get();
    return nullptr;
}

CEditableManager::VInstances CVolumeManager::instancesInRegion(const CVolAABBox& region) const
{
    VInstances found;
    // The overlap is tested in x and z alone, so volumes at any height over the region are
    // included.
    for (const auto& instance : instances)
        if (instance->getWorldBox().overlapsXZ(region))
            found.push_back(instance.get());
    return found;
}

CEditableManager::VInstances CVolumeManager::instancesOfCore(const std::string& coreName) const
{
    VInstances found;
    for (const auto& instance : instances)
        if (instance->getCore() && instance->getName() == coreName)
            found.push_back(instance.get());
    return found;
}

CEditableManager::VInstances CVolumeManager::getInstances() const
{
    VInstances all;
    for (const auto& instance : instances)
        all.push_back(instance.get());
    return all;
}

CSpatialElem* CVolumeManager::pick(const TPoint& start, const TPoint& delta) const
{
    // Answers the first volume hit in the order they are held; distances along the segment are not
    // compared.
    for (const auto& instance : instances)
        if (instance->intersectsSegment(start, delta))
            return instance.get();
    return nullptr;
}

void CVolumeManager::drawBoundingBoxes(TRenderContext&, const VInstances& list, D3DCOLOR colour)
{
    for (const CSpatialElem* element : list)
        if (const CVolumeInstance* instance = own(element))
            drawSolidBox(instance->getWorldBox().worldMin(), instance->getWorldBox().worldMax(), colour);
}

CSpatialElem* CVolumeManager::createInstance(const std::string& coreName, const TPoint& position)
{
    const TVolumeDef* core = findDefinition(coreName);
    if (!core)
        return nullptr;
    // The default corners run from -10 to 10 in x and z and from 0 to 20 in y, so the new volume
    // is centred on the point and stands on it.
    instances.push_back(std::make_unique<CVolumeInstance>(core, position, NEW_VOLUME_MIN, NEW_VOLUME_MAX));
    // The pointer stays good when the vector grows, since only the owning pointers move; the
    // volume remains the manager's.
    return instances.back().get();
}

bool CVolumeManager::addInstance(CSpatialElem* instance)
{
    auto* volume = dynamic_cast<CVolumeInstance*>(instance);
    if (!volume)
        return false;
    // From here the manager owns the volume and will delete it, so it must not be held already. On
    // false the element stays with the caller.
    instances.emplace_back(volume);
    return true;
}

void CVolumeManager::removeInstances(const VInstances& list)
{
    for (const CSpatialElem* element : list) {
        const auto held =
            std::find_if(instances.begin(), instances.end(), [element](const auto& i) { return i.get() == element; });
        // Elements not held are passed over, which also covers a second mention of the same
        // element in the list.
        if (held == instances.end())
            continue;
        // Gives up ownership before erasing, so the volume lives on and belongs to the caller, who
        // can hand it back through addInstance. Erasing alone would delete it.
        held->release();
        instances.erase(held);
    }
}

void CVolumeManager::setCoreOfInstances(const std::string& coreName, const VInstances& list)
{
    // An unknown name gives null, and the listed volumes then lose their definition: they stay
    // held, but render, write and getVolume pass over them.
    const TVolumeDef* core = findDefinition(coreName);
    for (const CSpatialElem* element : list)
        if (CVolumeInstance* instance = own(element))
            instance->setCore(core);
}

void CVolumeManager::removeCore(const std::string& name)
{
    // Instances are removed first because the test reads the name through their definition, which
    // has to exist still.
    instances.erase(std::remove_if(instances.begin(), instances.end(),
                                   [&](const auto& i) { return i->getCore() && i->getName() == name; }),
                    instances.end());
    definitions.erase(std::remove_if(definitions.begin(), definitions.end(),
                                     [&](const auto& d) { return d->name == name; }),
                      definitions.end());
}

std::vector<std::string> CVolumeManager::getCoreNames() const
{
    std::vector<std::string> names;
    for (const auto& definition : definitions)
        names.push_back(definition->name);
    return names;
}

CEditableManager::VCoreFiles CVolumeManager::getCoreFiles() const
{
    VCoreFiles pairs;
    for (const auto& definition : definitions)
        pairs.emplace_back(definition->name, definition->category);
    return pairs;
}

void CVolumeManager::removeUnusedCores()
{
    // Starts from all the names and strikes out those in use: with definitions A, B and C and
    // volumes of A and C, only B is removed.
    std::vector<std::string> unused = getCoreNames();
    for (const auto& instance : instances)
        unused.erase(std::remove(unused.begin(), unused.end(), instance->getName()), unused.end());
    for (const std::string& name : unused)
        removeCore(name);
}

void CVolumeManager::removeCoresOfFile(const std::string& category)
{
    // Names are copied out first because removeCore erases from the definitions, which would upset
    // a loop running over them. The copies also keep the name readable while its definition is
    // deleted.
    std::vector<std::string> names;
    for (const auto& definition : definitions)
        if (definition->category == category)
            names.push_back(definition->name);
    for (const std::string& name : names)
        removeCore(name);
}

bool CVolumeManager::load(const std::string& file)
{
    const std::string path = resolveGameFile(file, "CVolumeManager");
    // An empty path means the file was not found, and nothing is parsed. This method clears
    // nothing itself, so call clear first when the old volumes should go.
    return !path.empty() && parseFile(path);
}
