/*
 * Reads vehicle kinds and their seats from XML into a map that other code looks up by name. The
 * parser reports elements in document order: a vehicle_def start opens a definition and makes it
 * current, the link_def elements that follow append seats to it, and its end closes it. Values are
 * checked for finiteness first, then angles are turned from degrees into halved radians, so
 * readers of a stored definition never see degrees.
 */
#include "game/army/VehicleManager.h"

#include <cmath>

#include "engine/support/Log.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Angles are written in degrees and kept as halves in radians.
constexpr float kHalfRadiansPerDegree = kPi / 180.0f * 0.5f;
// These defaults are in degrees, as in the XML, because they stand in for a value before it is
// converted.
constexpr float kDefaultFrontImpactAngle = 120.0f;
constexpr float kDefaultRearImpactAngle = -1.0f;
constexpr float kDefaultShootYaw = 0.0f;
constexpr float kDefaultShootAperture = 360.0f;
constexpr float kDefaultImpactValue = 20.0f;

// A value read as infinite or not a number falls back to its default: every
// later comparison with it would be meaningless.
void keepFinite(float& value, float defaultValue, const char* attribute, const std::string& vehicle)
{
    if (std::isfinite(value))
        return;
    logWarning("VehicleManager: attribute '%s' of vehicle_def '%s' is not a finite number; %g taken", attribute,
               vehicle.c_str(), double(defaultValue));
    value = defaultValue;
}

// Replaces a bad value while it is still in degrees, then converts: 120 becomes 120 * pi / 360,
// about 1.047, which is 60 degrees to either side. Run it just once per field, since a second pass
// would shrink the angle again.
void toHalfRadians(float& degrees, float defaultDegrees, const char* attribute, const std::string& vehicle)
{
    keepFinite(degrees, defaultDegrees, attribute, vehicle);
    degrees *= kHalfRadiansPerDegree;
}

} // namespace

void TLinkDefinition::registerAttributes(CAttributeTable<TLinkDefinition>& table)
{
    // The aperture left out of the XML is 360 degrees, which readLinkDef turns into pi: half a
    // turn to either side, so the seat's shoot cone is the full circle.
    table.setElementName("link_def")
        .addString("bone", &TLinkDefinition::bone, "")
        .addBool("show_passenger_weapons", &TLinkDefinition::showPassengerWeapons, true)
        .addBool("is_pilot", &TLinkDefinition::isPilot, false)
        .addFloat("shoot_yaw", &TLinkDefinition::shootYaw, kDefaultShootYaw)
        .addFloat("shoot_aperture", &TLinkDefinition::shootAperture, kDefaultShootAperture)
        .addString("combo_table_weapon_config", &TLinkDefinition::comboTableWeaponConfig, "")
        .addString("behaviours_config", &TLinkDefinition::behavioursConfig, "")
        .addString("weapon_set", &TLinkDefinition::weaponSet, "");
}

void TVehicleDefinition::registerAttributes(CAttributeTable<TVehicleDefinition>& table)
{
    table.setElementName("vehicle_def")
        .addString("name", &TVehicleDefinition::name, "")
        .addString("class", &TVehicleDefinition::vehicleClass, "")
        .addFloat("front_impact_angle", &TVehicleDefinition::frontImpactAngle, kDefaultFrontImpactAngle)
        .addFloat("rear_impact_angle", &TVehicleDefinition::rearImpactAngle, kDefaultRearImpactAngle)
        .addFloat("heavy_impact_threshold", &TVehicleDefinition::heavyImpactThreshold, kDefaultImpactValue)
        .addFloat("heavy_impact_damage", &TVehicleDefinition::heavyImpactDamage, kDefaultImpactValue);
}

// Adds to what is already loaded: without a clear() first, names already known keep their old
// definition and the file's are skipped.
bool CVehicleManager::load(const std::string& path)
{
    current = nullptr;
    const bool read = parseFile(path);
    // Parsing that stops inside a vehicle_def never reaches its end element, so the pointer is
    // dropped here as well.
    current = nullptr;
    return read;
}

// Destroys the definitions, so each pointer obtained from getDefinition dangles afterwards.
void CVehicleManager::clear()
{
    definitions.clear();
    current = nullptr;
}

// The pointer stays good while further definitions are added, because a std::map does not move its
// elements.
const TVehicleDefinition* CVehicleManager::getDefinition(const std::string& name) const
{
    const auto found = definitions.find(name);
    if (found != definitions.end())
        return &found->second;
    logWarning("Vehicle def '%s' is not declared", name.c_str());
    return nullptr;
}

void CVehicleManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "vehicle_def")
        readVehicleDef(attributes);
    else if (name == "link_def")
        readLinkDef(attributes);
}

void CVehicleManager::endElement(const std::string& name)
{
    if (name == "vehicle_def")
        current = nullptr;
}

void CVehicleManager::readVehicleDef(const CXMLAttributes& attributes)
{
    // Cleared before the duplicate check, so the seats of an ignored definition are dropped too
    // instead of joining the previous vehicle.
    current = nullptr;
    const std::string name = attributes.getString("name", "");
    if (definitions.count(name)) {
        logWarning("vehicle_def '%s' already defined!! Ignoring definition...", name.c_str());
        return;
    }
    TVehicleDefinition& definition = definitions[name];
    TVehicleDefinition::readAttributes(attributes, definition);
    current = &definition;
    // Both values must be finite before they are compared. An infinite threshold with a damage of
    // 15 first becomes 20, then is lowered to 15 below.
    keepFinite(definition.heavyImpactThreshold, kDefaultImpactValue, "heavy_impact_threshold", name);
    keepFinite(definition.heavyImpactDamage, kDefaultImpactValue, "heavy_impact_damage", name);
    // Keeps the threshold from exceeding the damage: 50 against 30 is stored as 30.
    if (definition.heavyImpactThreshold > definition.heavyImpactDamage) {
        definition.heavyImpactThreshold = definition.heavyImpactDamage;
        logWarning("heavy_impact_threshold of vehicle_def '%s' is greater than his heavy_impact_damage", name.c_str());
    }
    toHalfRadians(definition.frontImpactAngle, kDefaultFrontImpactAngle, "front_impact_angle", name);
    toHalfRadians(definition.rearImpactAngle, kDefaultRearImpactAngle, "rear_impact_angle", name);
    // Only a warning: the definition is kept, and isLight() answers false for an unknown class.
    if (definition.vehicleClass != TVehicleDefinition::kLightClass &&
        definition.vehicleClass != TVehicleDefinition::kHeavyClass)
        logWarning("Attribute class on vehicle_def must be 'light_vehicle' or 'heavy_vehicle'");
}

void CVehicleManager::readLinkDef(const CXMLAttributes& attributes)
{
    if (!current)
        return;
    // Filled as a local and copied in at the end, so a seat without a bone leaves nothing behind.
    TLinkDefinition link;
    TLinkDefinition::readAttributes(attributes, link);
    if (link.bone.empty()) {
        logWarning("link_def defined without name in vehicle_def '%s'!! Ignoring definition...",
                   current->name.c_str());
        return;
    }
    if (link.behavioursConfig.empty())
        logWarning("link_def of vehicle_def has not defined attribute 'behaviours_config'");
    toHalfRadians(link.shootYaw, kDefaultShootYaw, "shoot_yaw", current->name);
    toHalfRadians(link.shootAperture, kDefaultShootAperture, "shoot_aperture", current->name);
    // Seats keep their document order. Growing the vector may move earlier seats, so pointers to
    // them should be taken only after loading.
    current->links.push_back(link);
}
