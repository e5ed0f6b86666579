/*
 * Reads prop definitions from XML into a map keyed by name, serves lookups and filtered or random
 * choices from it, and draws the props' instances. Parsing drives the loading: the root element
 * sets the defaults, then each kind element passes through readProp, which checks it, loads its
 * mesh, stores it and fills in the trail and kind data. The root must therefore come before its
 * props, since readTrail falls back on the colours and edge it set. A rejected element costs only
 * itself, because parsing goes on with the next. Without an engine the data is still read, but no
 * meshes or textures are loaded.
 */
#include "game/items/PropManager.h"

#include <cmath>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/math/Random.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/army/NumberAttributes.h"

const char* const CPropManager::kItemsFolder = "data/geometry/items/";

namespace {

const char kWho[] = "CPropManager";
const char kShaderName[] = "Weapons";

// The element of each kind, at its kind number.
const char* const kKindElements[] = {"",       "one_hand",      "two_hands", "spear",   "shield", "twin",
                                     "long_distance", "projectile", "energy", "support", "trigger"};

// Starts at ONE_HAND to pass over the empty entry at 0, which leaves 0 free to mean "no such kind"
// for startElement.
int kindOfElement(const std::string& name)
{
    for (int kind = CProp::ONE_HAND; kind <= CProp::TRIGGER; ++kind)
        if (name == kKindElements[kind])
            return kind;
    return 0;
}

// Only the fallback for a prop without a required_slots attribute; shields, energy, support and
// trigger props end up at 0.
int defaultRequiredSlots(int kind)
{
    switch (kind) {
    case CProp::ONE_HAND:
    case CProp::TWO_HANDS:
    case CProp::SPEAR:
    case CProp::TWIN:
        return 5;
    case CProp::LONG_DISTANCE:
    case CProp::PROJECTILE:
        return 1;
    default:
        return 0;
    }
}

// The raw text (no single-byte conversion) of an attribute.
std::string rawText(const CXMLAttributes& attributes, const char* name)
{
    const std::string* text = attributes.findText(name);
    return text ? *text : std::string();
}

// The last dot counts only if it stands after the last slash: "swords/axe.mesh" gives
// "swords/axe", while "v1.2/axe" comes back whole because its dot belongs to the folder.
std::string withoutExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
}

} // namespace

bool CPropManager::loadFile(const std::string& path)
{
    return parseFile(path);
}

// The manager keeps ownership. A duplicate definition never replaces a stored prop, so the pointer
// stays good until clear() or the manager's end.
CProp* CPropManager::findProp(const std::string& name) const
{
    auto it = props.find(name);
    return it == props.end() ? nullptr : it->second.get();
}

uint32_t CPropManager::toColourByte(float component)
{
    if (component >= 1.0f)
        return 255;
    if (component <= 0.0f)
        return 0;
    // Adding 0.5 before the cut to an integer rounds to nearest: 0.06 gives 15.3 + 0.5 = 15.8, so
    // 15, and 0.03 gives 7.65 + 0.5 = 8.15, so 8.
    return uint32_t(component * 255.0f + 0.5f);
}

uint32_t CPropManager::toARGB(const TColor& colour)
{
    // Alpha lands in the top byte and blue in the lowest. The default color1 (0.03, 0.03, 0.06,
    // alpha 1) becomes 0xFF08080F. The bytes are unsigned 32-bit values, so shifting alpha by 24
    // cannot run into a sign bit.
    return toColourByte(colour.a) << 24 | toColourByte(colour.r) << 16 | toColourByte(colour.g) << 8 |
           toColourByte(colour.b);
}

void CPropManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "props") {
        readRoot(attributes);
        return;
    }
    const int kind = kindOfElement(name);
    if (kind == 0) {
        logWarning("%s: unknown prop kind '%s'; the element is skipped", kWho, name.c_str());
        return;
    }
    readProp(kind, attributes);
}

void CPropManager::endElement(const std::string& name)
{
    if (name != "props")
        return;
    CEngine* engine = CEngine::instance();
    if (!engine)
        return;
    engine->reportProgress(1, 1);
    // The size covers every prop held, including those from files read earlier, while duplicates
    // and skipped props are missing from it. A difference is only reported; the props stay.
    if (int(props.size()) != expectedCount)
        engine->reportProgressStep("Read " + std::to_string(props.size()) + " props instead of expected " +
                                   std::to_string(expectedCount));
}

void CPropManager::readRoot(const CXMLAttributes& attributes)
{
    defaultColours[0] = attributes.getColor("color0", TColor(0.06f, 0.06f, 0.06f, 1.0f));
    defaultColours[1] = attributes.getColor("color1", TColor(0.03f, 0.03f, 0.06f, 1.0f));
    defaultColours[2] = attributes.getColor("color2", TColor(0.06f, 0.03f, 0.03f, 1.0f));
    // Kept as a bare file name; readTrail adds the textures folder when a prop falls back on it.
    defaultEdge = rawText(attributes, "edge");
    expectedCount = attributes.getInt("count", 200);
    StaticMesh::addMeshTexturePath(std::string(kItemsFolder) + "textures/");
}

void CPropManager::readProp(int kind, const CXMLAttributes& attributes)
{
    const std::string name = rawText(attributes, "name");
    if (name.empty()) {
        logWarning("Attribute 'name' on all props is required!!");
        return;
    }
    // The first definition of a name wins, and pointers already handed out for it keep their
    // object.
    if (props.count(name)) {
        logWarning("Prop '%s' already defined!!", name.c_str());
        return;
    }
    // Numbers are checked before anything is created, so a bad one leaves no half-read prop
    // behind. The list covers the attributes of all kinds at once: a malformed "mana" rejects even
    // a one_hand prop. A new numeric attribute has to be added here to get the same check.
    const char* bad = findBadFloat(attributes, {"max_sample_life_time", "sample_time", "attack", "defense",
                                                "protection_radius", "offset", "min_radius", "max_radius",
                                                "accuracy_error", "accuracy_error_moving", "speed", "latency_time",
                                                "overture_angle", "min_loft", "max_loft", "distance_min_loft",
                                                "distance_max_loft", "time_attached", "life_time_particles_after_hit",
                                                "life", "mana"});
    if (!bad)
        bad = findBadInt(attributes, {"max_samples_count", "minimum_level", "required_slots"});
    if (bad) {
        logWarning("%s: prop '%s' has a bad number in '%s'; the prop is skipped", kWho, name.c_str(), bad);
        return;
    }
    auto prop = std::make_unique<CProp>();
    prop->name = name;
    prop->kind = kind;
    // Runs before the prop enters the map, so a refused mesh path leaves the name free for a later
    // definition.
    if (!loadMesh(*prop, attributes))
        return;
    CProp& stored = *(props[name] = std::move(prop));
    // Progress is reported at every fifth stored prop, for example 15 of 200, rather than for each
    // one.
    if (props.size() % 5 == 0)
        if (CEngine* engine = CEngine::instance())
            engine->reportProgress(int(props.size()), expectedCount);
    readTrail(stored, attributes);
    stored.attack = attributes.getFloat("attack", 0.0f);
    stored.defense = attributes.getFloat("defense", 0.0f);
    stored.minimum_level = attributes.getInt("minimum_level", 0);
    stored.twin = rawText(attributes, "twin");
    // The prop itself is already in the map, so one naming itself as twin raises no warning. Of
    // two props that name each other, the first read is warned about; the name is kept either way.
    if (!stored.twin.empty() && !props.count(stored.twin))
        logWarning("Weapon %s uses twin weapon %s not yet declared", name.c_str(), stored.twin.c_str());
    readKindData(stored, attributes);
    stored.required_slots = attributes.getInt("required_slots", defaultRequiredSlots(kind));
}

bool CPropManager::loadMesh(CProp& prop, const CXMLAttributes& attributes)
{
    const std::string mesh = rawText(attributes, "mesh");
    // A prop without a mesh is valid. It returns before setMesh and before use_emblem is read.
    if (mesh.empty())
        return true;
    const std::string file = withoutExtension(mesh);
    // Whatever extension the attribute has is replaced: "axe.mesh" is looked up as
    // data/geometry/items/axe.IMesh.
    const std::string path = resolveGameFile(std::string(kItemsFolder) + file + ".IMesh", kWho);
    if (path.empty()) {
        logWarning("%s: prop '%s' skipped", kWho, prop.name.c_str());
        return false;
    }
    // A prop whose mesh is merely missing keeps its name for the mesh (and
    // so stays pickable); it just has no geometry to show.
    const bool found = fileExists(path);
    if (!found)
        logWarning("%s: prop '%s' names the mesh '%s', which is not there; the prop shows none", kWho,
                   prop.name.c_str(), mesh.c_str());
    const std::string title = getFileTitle(mesh);
    CEngine* engine = CEngine::instance();
    StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr;
    CTextureManager* textures = engine ? engine->getTextures() : nullptr;
    if (meshes && found) {
        // The texture type is set just around the mesh load, so that textures loaded afterwards do
        // not go under "props".
        if (textures)
            textures->setTextureType("props");
        meshes->loadMesh(kItemsFolder, file, title, attributes.getBool("use_alpha_test", false), true);
        if (textures)
            textures->setTextureType("");
    }
    prop.setMesh(title);
    prop.use_emblem = attributes.getBool("use_emblem", false);
    return true;
}

void CPropManager::readTrail(CProp& prop, const CXMLAttributes& attributes) const
{
    TPropTrail& trail = prop.trail;
    const char* const colourNames[] = {"color0", "color1", "color2"};
    // Each colour falls back on its own slot, so a prop may override color1 alone and keep the
    // root's other two.
    for (int i = 0; i < 3; ++i)
        trail.colours[i] = toARGB(attributes.getColor(colourNames[i], defaultColours[i]));
    trail.maxSampleLifeTime = attributes.getFloat("max_sample_life_time", 0.5f);
    trail.sampleTime = attributes.getFloat("sample_time", 0.02f);
    trail.maxSamples = attributes.getInt("max_samples_count", 50);
    const std::string edge = attributes.getString("edge", defaultEdge);
    CEngine* engine = CEngine::instance();
    CTextureManager* textures = engine ? engine->getTextures() : nullptr;
    if (edge.empty() || !textures)
        return;
    const std::string path = resolveGameFile(std::string(kItemsFolder) + "textures/" + edge, kWho);
    if (path.empty())
        return;
    trail.edge = textures->addTextureFile(path, true);
    textures->loadTexture(trail.edge);
}

// Relies on prop.kind being set already and fills only the block belonging to that kind; support
// and trigger props have nothing further to read.
void CPropManager::readKindData(CProp& prop, const CXMLAttributes& attributes) const
{
    switch (prop.kind) {
    case CProp::ONE_HAND:
    case CProp::TWO_HANDS:
    case CProp::SPEAR:
    case CProp::TWIN:
        prop.melee.min_radius = attributes.getFloat("min_radius", 0.0f);
        prop.melee.max_radius = attributes.getFloat("max_radius", 0.0f);
        break;
    case CProp::SHIELD: {
        TShieldData& shield = prop.shield;
        shield.protection_radius = attributes.getFloat("protection_radius", 0.0f);
        // An explicit zero is reported just like a missing attribute.
        if (shield.protection_radius == 0.0f)
            logWarning("Shield '%s' has no 'protection_radius' attribute", prop.name.c_str());
        shield.protection_radius2 = shield.protection_radius * shield.protection_radius;
        shield.offset = attributes.getFloat("offset", 0.0f);
        break;
    }
    case CProp::LONG_DISTANCE: {
        if (attributes.hasAttribute("attack"))
            logWarning("'Attack' defined in long distance prop '%s'! It is not used!", prop.name.c_str());
        if (attributes.hasAttribute("defense"))
            logWarning("'Defense' defined in long distance prop '%s'! It is not used!", prop.name.c_str());
        TLongDistanceData& range = prop.longDistance;
        range.min_radius = attributes.getFloat("min_radius", 0.0f);
        range.max_radius = attributes.getFloat("max_radius", 0.0f);
        range.accuracy_error = attributes.getFloat("accuracy_error", 0.0f);
        // An omitted moving error equals the standing one, so accuracy_error has to be read first.
        range.accuracy_error_moving = attributes.getFloat("accuracy_error_moving", range.accuracy_error);
        range.speed = attributes.getFloat("speed", 0.0f);
        range.latency_time = attributes.getFloat("latency_time", 0.0f);
        range.overture_angle = attributes.getFloat("overture_angle", 360.0f);
        range.min_loft = attributes.getFloat("min_loft", 1.0f);
        range.max_loft = attributes.getFloat("max_loft", 10.0f);
        // The loft distances default to the radii read above: with max_radius 40 and no
        // distance_max_loft, the latter is 40. These lines must stay below the radii.
        range.distance_min_loft = attributes.getFloat("distance_min_loft", range.min_radius);
        range.distance_max_loft = attributes.getFloat("distance_max_loft", range.max_radius);
        range.projectile = rawText(attributes, "projectile");
        break;
    }
    case CProp::PROJECTILE: {
        TProjectileData& shot = prop.projectile;
        shot.throw_lua_event = attributes.getBool("throw_lua_event", false);
        shot.time_attached = attributes.getFloat("time_attached", 0.0f);
        shot.life_time_particles_after_hit = attributes.getFloat("life_time_particles_after_hit", 0.7f);
        shot.particles = attributes.getString("particles", "");
        break;
    }
    case CProp::ENERGY:
        prop.bonus.life = attributes.getFloat("life", 0.0f);
        prop.bonus.mana = attributes.getFloat("mana", 0.0f);
        break;
    default:
        break;
    }
}

bool CPropManager::isSelected(const CProp& prop, int condition) const
{
    switch (condition) {
    case ALL:
        return true;
    case SHORT_WEAPONS:
        return prop.isShortWeapon();
    case PICKABLES:
        return prop.isPickable();
    default:
        // Conditions 1 to 7 are compared directly with the prop's kind, so both numberings must
        // stay in step: BOWS is 6, as is long_distance. Conditions 8 and 9 are taken by the cases
        // above, so the kinds with those numbers, energy and support, cannot be asked for on their
        // own.
        return prop.kind == condition;
    }
}

VStrings CPropManager::getPropNamesBy(int condition) const
{
    VStrings names;
    for (const auto& [name, prop] : props) {
        if (condition < ALL || condition > PICKABLES)
            logWarning("Invalid prop condition %d", condition);
        else if (isSelected(*prop, condition))
            names.push_back(name);
    }
    return names;
}

CProp* CPropManager::getRandomPropOfKind(int kind) const
{
    std::vector<CProp*> pickable;
    for (const auto& entry : props)
        if (entry.second->kind == kind && entry.second->isPickable())
            pickable.push_back(entry.second.get());
    // The empty test also keeps the remainder from dividing by zero. With 7 candidates, a random
    // number of 23 picks index 2.
    return pickable.empty() ? nullptr : pickable[size_t(randomNumber()) % pickable.size()];
}

// Draws evenly over props, not over kinds, so a kind with more pickable props comes up more often.
CProp* CPropManager::getRandomProp() const
{
    std::vector<CProp*> pickable;
    for (const auto& entry : props)
        if (entry.second->isPickable())
            pickable.push_back(entry.second.get());
    return pickable.empty() ? nullptr : pickable[size_t(randomNumber()) % pickable.size()];
}

int CPropManager::render(TRenderContext& context)
{
    CEngine* engine = CEngine::instance();
    CShaderManager* shaders = engine ? engine->getShaders() : nullptr;
    // The shader is set once for the whole pass, so the props' instances are drawn under it
    // without switching in between.
    if (shaders)
        shaders->setShader(kShaderName);
    int calls = 0;
    for (const auto& entry : props)
        calls += entry.second->renderInstances(context);
    CShaderManager::unsetShaders();
    return calls;
}
