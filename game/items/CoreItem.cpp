/*
 * Reads an item definition from its XML attributes, loads the mesh it names and writes the same
 * attributes back when the level is saved. Reading fails only through the mesh path; an absent
 * attribute takes its default. The type names form a table indexed by the type's number.
 */
#include "game/items/CoreItem.h"

#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/math/FloatText.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"

const char* const CCoreItem::kMeshFolder = "data/geometry/items/";

namespace {

const char kCoreItemWho[] = "CCoreItem";

// The raw text (no single-byte conversion) of an attribute.
std::string rawAttribute(const CXMLAttributes& attributes, const char* name, const char* defaultValue = "")
{
    // The default stands in only for an attribute that findText does not find.
    const std::string* text = attributes.findText(name);
    return text ? *text : std::string(defaultValue);
}

void writeItemAttribute(std::ostream& stream, const char* name, const std::string& value)
{
    // The value is escaped so that a quote in a name cannot end the attribute, and the trailing
    // space separates it from the next one.
    stream << name << "=\"" << escapeXMLText(value) << "\" ";
}

} // namespace

const VStrings& CCoreItem::getTypeNames()
{
    // The order must follow the values of TType, because the number is the index: 2 gives "Same
    // Type".
    static const VStrings names = {"Do Nothing", "Disappear", "Same Type", "Same Prop", "Any Type"};
    return names;
}

const std::string& CCoreItem::getTypeName(int type)
{
    // The result is a reference, so the empty answer needs a string that outlives the call.
    static const std::string none;
    const VStrings& names = getTypeNames();
    return type >= 0 && type < int(names.size()) ? names[size_t(type)] : none;
}

bool CCoreItem::readFromXML(const CXMLAttributes& attributes)
{
    setName(rawAttribute(attributes, "name"));
    category = rawAttribute(attributes, "category");
    propName = rawAttribute(attributes, "prop_name");
    meshName = rawAttribute(attributes, "mesh_name");
    // An element without a type becomes DO_NOTHING, while a definition that was never read starts
    // as DISAPPEAR.
    type = attributes.getInt("type", 0);
    timeToReborn = attributes.getInt("time_to_reborn", 0);
    timeToRefresh = attributes.getInt("time_to_refresh", 0);
    timeToTake = attributes.getFloat("time_to_take", 0.0f);
    dominationPoint = attributes.getBool("is_domination_point", false);
    // Both function names have a default, so a level can define one pair of functions for all the
    // items that name no others.
    onPickFunctionName = rawAttribute(attributes, "on_pick_function_name", "on_pick_item");
    canStartToPickFunctionName = rawAttribute(attributes, "can_start_to_pick_function_name", "can_start_to_pick_item");
    automaticPick = attributes.getBool("automatic_pick", false);
    alphaTest = attributes.getBool("use_alpha_test", false);
    // A definition without a mesh is valid and has nothing to load.
    return meshName.empty() || loadMesh();
}

bool CCoreItem::loadMesh() const
{
    // An empty path means the name was refused, and the definition with it; this is the only false
    // result.
    const std::string path = resolveGameFile(std::string(kMeshFolder) + meshName + ".IMesh", kCoreItemWho);
    if (path.empty())
        return false;
    // A mesh that is merely missing costs the items their look, not the
    // definition and its items.
    if (!fileExists(path)) {
        logWarning("%s: item definition '%s' names the mesh '%s', which is not there; its items show none", kCoreItemWho,
                   name.c_str(), meshName.c_str());
        return true;
    }
    CEngine* engine = CEngine::instance();
    // The mesh is registered under its own name, which is how the item instances look it up.
    // Without an engine nothing is loaded and the definition still counts as read.
    if (StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr)
        meshes->loadMesh(kMeshFolder, meshName, meshName, alphaTest, true);
    return true;
}

void CCoreItem::writeXML(std::ostream& stream) const
{
    // Writing a base definition would copy it into the level's own section.
    if (base)
        return;
    stream << "\t<item_def ";
    writeItemAttribute(stream, "name", name);
    writeItemAttribute(stream, "category", category);
    writeItemAttribute(stream, "prop_name", propName);
    writeItemAttribute(stream, "mesh_name", meshName);
    writeItemAttribute(stream, "type", std::to_string(type));
    writeItemAttribute(stream, "time_to_reborn", std::to_string(timeToReborn));
    writeItemAttribute(stream, "time_to_refresh", std::to_string(timeToRefresh));
    writeItemAttribute(stream, "time_to_take", floatToText(timeToTake));
    writeItemAttribute(stream, "is_domination_point", dominationPoint ? "1" : "0");
    writeItemAttribute(stream, "automatic_pick", automaticPick ? "1" : "0");
    writeItemAttribute(stream, "can_start_to_pick_function_name", canStartToPickFunctionName);
    writeItemAttribute(stream, "on_pick_function_name", onPickFunctionName);
    // Not among the element's attributes as first written: without it an
    // edited level would reload its item meshes without alpha test.
    if (alphaTest)
        writeItemAttribute(stream, "use_alpha_test", "1");
    stream << "/>\n";
}

bool CCoreItem::noteMissingOnPickFunction()
{
    // Returns true once and false from then on, so the caller can warn on true without keeping
    // count itself.
    if (missingOnPickReported)
        return false;
    missingOnPickReported = true;
    return true;
}
