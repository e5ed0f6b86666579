// Feeds arbitrary bytes to the vehicle kinds reader ("data/vehicles.xml" comes
// with the game a server hands out), then checks what the vehicles rely on:
// thresholds never above the damage, every angle a finite number.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/army/VehicleManager.h"

namespace {

void requireFinite(float value)
{
    if (!std::isfinite(value))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CVehicleManager vehicles;
    std::istringstream document(std::string(reinterpret_cast<const char*>(data), size));
    vehicles.parse(document, "vehicles");
    for (const auto& [name, definition] : vehicles.getDefinitions()) {
        if (definition.heavyImpactThreshold > definition.heavyImpactDamage)
            std::abort();
        requireFinite(definition.frontImpactAngle);
        requireFinite(definition.rearImpactAngle);
        requireFinite(definition.heavyImpactThreshold);
        requireFinite(definition.heavyImpactDamage);
        for (const TLinkDefinition& link : definition.links) {
            if (link.bone.empty())
                std::abort();
            requireFinite(link.shootYaw);
            requireFinite(link.shootAperture);
        }
        vehicles.getDefinition(name);
    }
    vehicles.getDefinition("");
    return 0;
}
