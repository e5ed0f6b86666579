#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/support/XMLClass.h"
#include "engine/support/XMLParser.h"

// One seat of a vehicle kind, as a "link_def" element describes it. Angles
// are kept in radians, halved: the shoot cone is centred on the shoot yaw and
// reaches the shoot aperture to either side.
struct TLinkDefinition : public CXMLClass<TLinkDefinition> {
    // The model bone the seat is fixed to; also the seat's name.
    std::string bone;
    // The rider's held props are drawn only when set.
    bool showPassengerWeapons = true;
    bool isPilot = false;
    float shootYaw = 0.0f;
    float shootAperture = 0.0f;
    std::string comboTableWeaponConfig;
    // The weapon configuration whose behaviour table the rider uses.
    std::string behavioursConfig;
    // The weapon the rider takes when it is seated.
    std::string weaponSet;

    static void registerAttributes(CAttributeTable<TLinkDefinition>& table);
};

// One vehicle kind, as a "vehicle_def" element describes it. Impact angles
// are in radians, halved (see CVehicleInstance's damage).
struct TVehicleDefinition : public CXMLClass<TVehicleDefinition> {
    static constexpr const char* kLightClass = "light_vehicle";
    static constexpr const char* kHeavyClass = "heavy_vehicle";

    std::string name;
    std::string vehicleClass;
    float frontImpactAngle = 0.0f;
    float rearImpactAngle = 0.0f;
    // The least damage that makes a light vehicle play a directional impact.
    float heavyImpactThreshold = 20.0f;
    // The damage the vehicle deals when it runs a unit over.
    float heavyImpactDamage = 20.0f;
    std::vector<TLinkDefinition> links;

    bool isLight() const { return vehicleClass == kLightClass; }
    static void registerAttributes(CAttributeTable<TVehicleDefinition>& table);
};

// The vehicle kinds of "data/vehicles.xml", by name. The army manager
// empties and reads them again whenever an armies element starts, after its
// units are gone: vehicles keep pointers into the definitions.
class CVehicleManager : public CXMLParser {
public:
    static constexpr const char* kVehiclesFile = "data/vehicles.xml";

    bool load(const std::string& path = kVehiclesFile);
    void clear();
    // Null, after a warning, for a name no definition has.
    const TVehicleDefinition* getDefinition(const std::string& name) const;
    const std::map<std::string, TVehicleDefinition>& getDefinitions() const { return definitions; }

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

private:
    void readVehicleDef(const CXMLAttributes& attributes);
    void readLinkDef(const CXMLAttributes& attributes);

    std::map<std::string, TVehicleDefinition> definitions;
    // The definition whose link_def children are being read; null outside one
    // and inside an ignored one.
    TVehicleDefinition* current = nullptr;
};
